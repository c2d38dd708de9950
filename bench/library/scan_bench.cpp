// Folder scan against the reference, a one-thread TagLib loop over the same files (tags and
// duration through FileRef, from a ready list of paths), for trees of 500 and 5000 files. The
// files are made once in a temporary folder and read once before timing, so the cache is warm.
// Each size runs five times; every run prints both wall times and both CPU times (every thread's),
// each as the scan's multiple of the reference's, and the cores the scan kept busy.
//
// Then one short MP3 behind a 3 MB tag (made by tests/fixtures/library/make-real-files.sh), read
// again and again by the tag reader and by the same TagLib loop: the CPU time of one read of each.
//
//   library_scan_bench [runs]
#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/scan.hpp"
#include "metadata/reader.hpp"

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

bool taglib_read(const std::string& path) {
  TagLib::FileRef ref(path.c_str(), true);
  if (ref.isNull() || !ref.tag()) return false;
  const TagLib::Tag* tag = ref.tag();
  volatile size_t sink = (tag->title().to8Bit(true) + tag->artist().to8Bit(true) + tag->album().to8Bit(true)).size();
  sink = sink + static_cast<size_t>(ref.audioProperties() ? ref.audioProperties()->lengthInMilliseconds() : 0);
  return true;
}

bool taglib_once(const Corpus& c) {
  size_t read = 0;
  for (const auto& path : c.files) read += taglib_read(path) ? 1 : 0;
  return read == c.files.size();
}

// CPU time of one read of a short MP3 behind a 3 MB tag, by the tag reader and by TagLib alone.
bool big_tag_cpu(int runs) {
  const fs::path dir = fs::temp_directory_path() / ("vz-scan-bench-" + std::to_string(::getpid()) + "-tag");
  const std::string make = "bash '" + std::string(VEVOZODID_SOURCE_DIR) +
                           "/tests/fixtures/library/make-real-files.sh' '" + dir.string() + "' short-big-tag";
  if (std::system(make.c_str()) != 0) return false;
  const std::string path = (dir / "short_big_tag.mp3").string();
  if (!vz::metadata::read_track_metadata(path, false) || !taglib_read(path)) return false;
  constexpr int kReads = 50;
  std::printf("short MP3 behind a 3 MB tag (%d reads per run)\n", kReads);
  for (int run = 1; run <= runs; ++run) {
    const Timed ours = timed([&] {
      for (int i = 0; i < kReads; ++i) (void)vz::metadata::read_track_metadata(path, false);
    });
    const Timed ref = timed([&] {
      for (int i = 0; i < kReads; ++i) taglib_read(path);
    });
    std::printf("  run %d: reader %.2f ms CPU per read, TagLib %.2f ms: %.2fx the CPU\n", run, ours.cpu * 1e3 / kReads,
                ref.cpu * 1e3 / kReads, ours.cpu / ref.cpu);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return true;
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
          "  run %d: wall: scan %.1f ms (%.2f cores), TagLib one thread %.1f ms: scan %.2fx as fast"
          " (scan with one reader %.1f ms, %.2fx); CPU: scan %.1f ms, TagLib %.1f ms: %.2fx\n",
          run, scan.wall * 1e3 / passes, scan.cpu / scan.wall, ref.wall * 1e3 / passes, ref.wall / scan.wall,
          one.wall * 1e3 / passes, ref.wall / one.wall, scan.cpu * 1e3 / passes, ref.cpu * 1e3 / passes,
          scan.cpu / ref.cpu);
      std::fflush(stdout);
    }
  }
  if (!big_tag_cpu(runs)) {
    std::fprintf(stderr, "the short MP3 behind a 3 MB tag could not be made or read\n");
    return 1;
  }
  std::printf("load average after %s\n", load_average().c_str());
  return 0;
}
