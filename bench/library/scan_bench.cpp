// Folder scan against the reference, a one-thread TagLib loop over the same files (tags and
// duration through FileRef, from a ready list of paths), for trees of 500 and 5000 files. The
// files are made once in a temporary folder and read once before timing, so the cache is warm.
// Each size runs five times; every run prints both wall times, the scan's speed as a multiple of
// the reference's, and the cores the scan kept busy (its CPU time over its wall time).
//
//   library_scan_bench [runs]
#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/scan.hpp"

namespace fs = std::filesystem;

namespace {

struct Corpus {
  fs::path dir;
  std::vector<std::string> files;

  explicit Corpus(size_t count) {
    dir = fs::temp_directory_path() / ("vz-scan-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    fs::remove_all(dir);
    const fs::path fixtures = fs::path(VEVOZODID_SOURCE_DIR) / "tests/fixtures/library";
    const char* sources[] = {"id3v2_and_v1.mp3", "vorbis.flac", "atoms.m4a", "vorbis.ogg", "info_and_id3.wav"};
    for (size_t i = 0; i < count; ++i) {
      const fs::path sub = dir / ("album" + std::to_string(i / 100));
      fs::create_directories(sub);
      const fs::path src = fixtures / sources[i % std::size(sources)];
      const fs::path to = sub / ("track" + std::to_string(i) + src.extension().string());
      fs::copy_file(src, to);
      files.push_back(to.string());
    }
  }
  ~Corpus() { fs::remove_all(dir); }
};

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Timed {
  double wall = 0, cpu = 0;
};

template <class F>
Timed timed(F run) {
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  run();
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), cpu_seconds() - cpu0};
}

bool scan_once(const Corpus& c) { return vz::library::scan_folder(c.dir.string()).size() == c.files.size(); }

bool taglib_once(const Corpus& c) {
  size_t read = 0;
  for (const auto& path : c.files) {
    TagLib::FileRef ref(path.c_str(), true);
    if (ref.isNull() || !ref.tag()) continue;
    const TagLib::Tag* tag = ref.tag();
    volatile size_t sink = (tag->title().to8Bit(true) + tag->artist().to8Bit(true) + tag->album().to8Bit(true)).size();
    sink = sink + static_cast<size_t>(ref.audioProperties() ? ref.audioProperties()->lengthInMilliseconds() : 0);
    ++read;
  }
  return read == c.files.size();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("cores %u, load average %s\n", std::thread::hardware_concurrency(), load_average().c_str());
  for (const size_t count : {size_t{500}, size_t{5000}}) {
    const Corpus corpus(count);
    if (!scan_once(corpus) || !taglib_once(corpus)) {  // warms the cache
      std::fprintf(stderr, "a file could not be read\n");
      return 1;
    }
    // Small trees are timed over several passes so that one run lasts long enough to measure.
    const int passes = count < 5000 ? 10 : 1;
    std::printf("%zu files (%d passes per run)\n", count, passes);
    for (int run = 1; run <= runs; ++run) {
      const Timed scan = timed([&] {
        for (int p = 0; p < passes; ++p) scan_once(corpus);
      });
      const Timed one = timed([&] {
        for (int p = 0; p < passes; ++p) vz::library::scan_folder_using(corpus.dir.string(), 1);
      });
      const Timed ref = timed([&] {
        for (int p = 0; p < passes; ++p) taglib_once(corpus);
      });
      std::printf(
          "  run %d: scan %.1f ms (%.2f cores), TagLib one thread %.1f ms: scan %.2fx as fast"
          " (scan with one reader %.1f ms, %.2fx)\n",
          run, scan.wall * 1e3 / passes, scan.cpu / scan.wall, ref.wall * 1e3 / passes, ref.wall / scan.wall,
          one.wall * 1e3 / passes, ref.wall / one.wall);
      std::fflush(stdout);
    }
  }
  std::printf("load average after %s\n", load_average().c_str());
  return 0;
}
