// Peak memory of one conversion or clip export of a file the caller provides (a long track is too
// large to keep with the sources): run it on the same input before and after a change and compare
// the figures it prints.
//   convert_peak convert INPUT OUTPUT QUALITY
//   convert_peak clip INPUT START_SEC END_SEC OUTPUT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "convert/commands.hpp"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto started = std::chrono::steady_clock::now();
  std::expected<std::string, std::string> done;
  if (mode == "convert" && argc == 5) {
    done = vz::convert::cmd_convert_to_wxk(argv[2], argv[3], std::string(argv[4]));
  } else if (mode == "clip" && argc == 6) {
    done = vz::convert::cmd_export_clip(argv[2], std::stod(argv[3]), std::stod(argv[4]), argv[5]);
  } else {
    std::fprintf(stderr, "usage: %s convert INPUT OUTPUT QUALITY | clip INPUT START END OUTPUT\n", argv[0]);
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  struct rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%s peak_rss_mib=%.1f seconds=%.1f\n", done ? "ok" : ("error: " + done.error()).c_str(),
              static_cast<double>(usage.ru_maxrss) / 1024.0, seconds);
  return done ? 0 : 1;
}
