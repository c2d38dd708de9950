// Folder scan against the reference, a one-thread TagLib loop over the same files (tags and
// duration through FileRef, from a ready list of paths), for trees of 500 and 5000 small files of
// every format and for 5000 MP3s of four minutes with a cover, as an album's tracks are (hard links
// to two files, one with the encoder's length header and one without, made by
// tests/fixtures/library/make-real-files.sh). The files are made once in a temporary folder and read
// once before timing, so the cache is warm. Each tree runs five times, the sides taking turns in an
// order that turns each run; every run prints the load average, both wall times and both CPU times
// (every thread's), each as the scan's multiple of the reference's, and the cores the scan kept busy;
// each tree ends with the medians.
//
// Then one short MP3 behind a 3 MB tag (made by the same script), read again and again by the tag
// reader and by the same TagLib loop, taking turns: the CPU time of one read of each.
//
//   library_scan_bench [runs]
#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <algorithm>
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
#include "smoke.hpp"

namespace fs = std::filesystem;

namespace {

fs::path bench_dir(const std::string& what) {
  return fs::temp_directory_path() / ("vz-scan-bench-" + std::to_string(::getpid()) + "-" + what);
}

// Makes what make-real-files.sh makes in `mode` into `dir`.
bool make_real_files(const fs::path& dir, const char* mode) {
  const std::string make = "bash '" + std::string(VEVOZODID_SOURCE_DIR) + "/tests/fixtures/library/make-real-files.sh' '" +
                           dir.string() + "' " + mode;
  return std::system(make.c_str()) == 0;
}

struct Corpus {
  std::string label;
  fs::path dir;
  std::vector<std::string> files;

  // `count` files in folders of 100, copied from `sources` in turn (or hard links to them).
  Corpus(std::string what, size_t count, const std::vector<fs::path>& sources, bool links)
      : label(std::move(what)), dir(bench_dir(std::to_string(count) + (links ? "-links" : ""))) {
    fs::remove_all(dir);
    for (size_t i = 0; i < count; ++i) {
      const fs::path sub = dir / ("album" + std::to_string(i / 100));
      fs::create_directories(sub);
      const fs::path& src = sources[i % sources.size()];
      const fs::path to = sub / ("track" + std::to_string(i) + src.extension().string());
      if (links) fs::create_hard_link(src, to);
      else fs::copy_file(src, to);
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

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU time of one read of a short MP3 behind a 3 MB tag, by the tag reader and by TagLib alone.
bool big_tag_cpu(int runs) {
  const fs::path dir = bench_dir("tag");
  if (!make_real_files(dir, "short-big-tag")) return false;
  const std::string path = (dir / "short_big_tag.mp3").string();
  if (!vz::metadata::read_track_metadata(path, false) || !taglib_read(path)) return false;
  constexpr int kReads = 50;
  std::printf("short MP3 behind a 3 MB tag (%d reads per run)\n", kReads);
  std::vector<double> ratios;
  for (int run = 1; run <= runs; ++run) {
    const auto ours_side = [&] {
      return timed([&] {
        for (int i = 0; i < kReads; ++i) (void)vz::metadata::read_track_metadata(path, false);
      });
    };
    const auto ref_side = [&] {
      return timed([&] {
        for (int i = 0; i < kReads; ++i) taglib_read(path);
      });
    };
    Timed ours, ref;
    if (run % 2) {
      ours = ours_side();
      ref = ref_side();
    } else {
      ref = ref_side();
      ours = ours_side();
    }
    ratios.push_back(ours.cpu / ref.cpu);
    std::printf("  run %d (load %s): reader %.3f ms CPU per read, TagLib %.3f ms: %.2fx the CPU\n", run,
                load_average().c_str(), ours.cpu * 1e3 / kReads, ref.cpu * 1e3 / kReads, ours.cpu / ref.cpu);
    std::fflush(stdout);
  }
  std::printf("  median: %.2fx the CPU\n", median(ratios));
  fs::remove_all(dir);
  return true;
}

}  // namespace

// Five timed runs of one tree: the scan, the scan with one reader and the reference, in an order
// that turns each run.
bool run_tree(const Corpus& corpus, int runs) {
  if (!scan_once(corpus) || !taglib_once(corpus)) {  // warms the cache
    std::fprintf(stderr, "a file of %s could not be read\n", corpus.label.c_str());
    return false;
  }
  // Small trees are timed over several passes so that one run lasts long enough to measure.
  const int passes = corpus.files.size() < 5000 ? 10 : 1;
  std::printf("%s (%d passes per run)\n", corpus.label.c_str(), passes);
  std::vector<double> cpu_ratios, wall_ratios;
  for (int run = 1; run <= runs; ++run) {
    Timed scan, one, ref;
    const auto scan_side = [&] {
      scan = timed([&] {
        for (int p = 0; p < passes; ++p) scan_once(corpus);
      });
    };
    const auto one_side = [&] {
      one = timed([&] {
        for (int p = 0; p < passes; ++p) vz::library::scan_folder_using(corpus.dir.string(), 1);
      });
    };
    const auto ref_side = [&] {
      ref = timed([&] {
        for (int p = 0; p < passes; ++p) taglib_once(corpus);
      });
    };
    if (run % 2) {
      scan_side();
      one_side();
      ref_side();
    } else {
      ref_side();
      one_side();
      scan_side();
    }
    cpu_ratios.push_back(scan.cpu / ref.cpu);
    wall_ratios.push_back(ref.wall / scan.wall);
    std::printf(
        "  run %d (load %s): wall: scan %.1f ms (%.2f cores), TagLib one thread %.1f ms: scan %.2fx as fast"
        " (scan with one reader %.1f ms, %.2fx); CPU: scan %.1f ms, TagLib %.1f ms: %.2fx"
        " (one reader %.1f ms, %.2fx)\n",
        run, load_average().c_str(), scan.wall * 1e3 / passes, scan.cpu / scan.wall, ref.wall * 1e3 / passes,
        ref.wall / scan.wall, one.wall * 1e3 / passes, ref.wall / one.wall, scan.cpu * 1e3 / passes,
        ref.cpu * 1e3 / passes, scan.cpu / ref.cpu, one.cpu * 1e3 / passes, one.cpu / ref.cpu);
    std::fflush(stdout);
  }
  std::printf("  median: scan %.2fx as fast, %.2fx the CPU\n", median(wall_ratios), median(cpu_ratios));
  return true;
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("cores %u, load average %s\n", std::thread::hardware_concurrency(), load_average().c_str());
  const fs::path fixtures = fs::path(VEVOZODID_SOURCE_DIR) / "tests/fixtures/library";
  std::vector<fs::path> mixed;
  for (const char* name : {"id3v2_and_v1.mp3", "vorbis.flac", "atoms.m4a", "vorbis.ogg", "info_and_id3.wav"})
    mixed.push_back(fixtures / name);
  const size_t many = vz::bench::sized<size_t>(5000, 100);
  for (const size_t count : {vz::bench::sized<size_t>(500, 50), many})
    if (!run_tree(Corpus(std::to_string(count) + " small files of five formats", count, mixed, false), runs)) return 1;
  const fs::path album = bench_dir("album");
  if (!make_real_files(album, "album-mp3s")) {
    std::fprintf(stderr, "the album's MP3s could not be made\n");
    return 1;
  }
  const bool album_read = run_tree(
      Corpus(std::to_string(many) + " MP3s of four minutes with a cover", many, {album / "album_info.mp3", album / "album_bare.mp3"}, true),
      runs);
  fs::remove_all(album);
  if (!album_read) return 1;
  if (!big_tag_cpu(runs)) {
    std::fprintf(stderr, "the short MP3 behind a 3 MB tag could not be made or read\n");
    return 1;
  }
  std::printf("load average after %s\n", load_average().c_str());
  return 0;
}
