// Folder scan of 5000 tagged files against TagLib alone reading the same files (tags and
// duration, from a ready list of paths). Files are made once in a temporary folder and read
// once before timing, so the cache is warm. Compare the items_per_second of the two.
#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <filesystem>

#include "library/scan.hpp"

namespace fs = std::filesystem;

namespace {

struct Corpus {
  fs::path dir;
  std::vector<std::string> files;

  Corpus() {
    dir = fs::temp_directory_path() / ("vz-scan-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path fixtures = fs::path(VEVOZODID_SOURCE_DIR) / "tests/fixtures/library";
    const char* sources[] = {"id3v2_and_v1.mp3", "vorbis.flac", "atoms.m4a", "vorbis.ogg", "info_and_id3.wav"};
    for (size_t i = 0; i < vz::library::kMaxFiles; ++i) {
      const fs::path sub = dir / ("album" + std::to_string(i / 100));
      fs::create_directories(sub);
      const fs::path src = fixtures / sources[i % std::size(sources)];
      const fs::path to = sub / ("track" + std::to_string(i) + src.extension().string());
      fs::copy_file(src, to);
      files.push_back(to.string());
    }
    vz::library::scan_folder(dir.string());  // warm the cache
  }
  ~Corpus() { fs::remove_all(dir); }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_ScanFolder(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    auto tracks = vz::library::scan_folder(c.dir.string());
    if (tracks.size() != c.files.size()) state.SkipWithError("scan lost files");
    benchmark::DoNotOptimize(tracks);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.files.size()));
}

void BM_TagLibAlone(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    size_t read = 0;
    for (const auto& path : c.files) {
      TagLib::FileRef ref(path.c_str(), true);
      if (ref.isNull() || !ref.tag()) continue;
      const TagLib::Tag* tag = ref.tag();
      std::string text = tag->title().to8Bit(true) + tag->artist().to8Bit(true) + tag->album().to8Bit(true);
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(ref.audioProperties() ? ref.audioProperties()->lengthInMilliseconds() : 0);
      ++read;
    }
    if (read != c.files.size()) state.SkipWithError("TagLib could not read every file");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.files.size()));
}

}  // namespace

BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TagLibAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
