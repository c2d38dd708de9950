// Conversion speed against references measured in the same run:
//  - a folder of 20 tracks sealed at "original" quality against copying the same bytes the way
//    a careful copy does (read each file whole, write it to a temporary file, flush, rename):
//    compare the bytes_per_second of BM_ConvertFolder and BM_CopyFolder (goal: at least 0.7);
//  - MP3 transcoding of one track against the lame command line at the same bit rate and the
//    same algorithm quality (-q 0, what the encoder is set to): compare the real times of
//    BM_Transcode and BM_LameCommandLine (goal: lame's time / ours at least 0.9).
// The tracks are 16-bit stereo WAV files of a few tones, written once into a temporary folder and
// read once before timing, so the cache is warm. Timings are wall-clock; on a busy machine compare
// also the CPU times: this process's for BM_Transcode, the lame process's own (the counter
// lame_cpu_ms, from the children's resource usage) for BM_LameCommandLine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "convert/clip.hpp"
#include "convert/commands.hpp"
#include "convert/transcode.hpp"
#include "smoke.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const int kTracks = vz::bench::sized(20, 2);
constexpr uint32_t kRate = 44100;
const double kTrackSeconds = vz::bench::sized(30.0, 2.0);

std::vector<float> tones(double seconds, double base_hz) {
  const size_t frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> samples(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    const double hz = base_hz * (1 + static_cast<int>(t) % 4 / 4.0);  // a new note every second
    const double v = 0.4 * std::sin(2 * std::numbers::pi * hz * t) + 0.1 * std::sin(2 * std::numbers::pi * 3 * hz * t);
    samples[f * 2] = static_cast<float>(v);
    samples[f * 2 + 1] = static_cast<float>(v * 0.8);
  }
  return samples;
}

// A 16-bit stereo WAV file written by the clip's writer.
void write_wav(const fs::path& path, const std::vector<float>& samples) {
  auto writer = vz::convert::WavWriter::create(path.string(), 2, kRate);
  if (!writer || !writer->write(samples) || !writer->commit()) std::abort();
}

struct Corpus {
  fs::path dir;
  fs::path album;
  fs::path copies;
  fs::path single;
  uint64_t album_bytes = 0;

  Corpus() {
    dir = fs::temp_directory_path() / ("vz-convert-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    album = dir / "album";
    copies = dir / "copies";
    fs::create_directories(album);
    fs::create_directories(copies);
    for (int i = 0; i < kTracks; ++i) {
      const fs::path path = album / ("track" + std::to_string(i) + ".wav");
      write_wav(path, tones(kTrackSeconds, 220 + 10 * i));
      album_bytes += fs::file_size(path);
    }
    single = dir / "single.wav";
    write_wav(single, tones(vz::bench::sized(60.0, 3.0), 330));
    for (const auto& entry : fs::directory_iterator(album)) (void)vz::files::read_regular_file(entry.path(), size_t{1} << 32);
  }
  ~Corpus() { fs::remove_all(dir); }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_ConvertFolder(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    auto items = vz::convert::cmd_convert_folder(c.album.string(), "original");
    for (const auto& item : items) {
      if (!item.output) state.SkipWithError(item.error.value_or("no output").c_str());
    }
    // The next round writes afresh, as a first conversion does.
    state.PauseTiming();
    for (const auto& item : items) fs::remove(*item.output);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.album_bytes));
}

void BM_CopyFolder(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    for (const auto& entry : fs::directory_iterator(c.album)) {
      auto bytes = vz::files::read_regular_file(entry.path(), size_t{1} << 32);
      if (!bytes || !vz::files::atomic_write(c.copies / entry.path().filename(), *bytes)) {
        state.SkipWithError("copy failed");
      }
    }
    state.PauseTiming();
    fs::remove_all(c.copies);
    fs::create_directories(c.copies);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.album_bytes));
}

void BM_Transcode(benchmark::State& state) {
  Corpus& c = corpus();
  const std::string quality = std::to_string(state.range(0));
  const auto plan = *vz::convert::plan_payload(c.single.string(), quality);
  for (auto _ : state) {
    // The conversion's own stream of encoded bytes, kept whole here as lame keeps its file.
    std::string payload;
    auto made = vz::convert::stream_payload(c.single.string(), plan, [&](std::string_view bytes) -> std::expected<void, std::string> {
      payload += bytes;
      return {};
    });
    if (!made) state.SkipWithError(made.error().c_str());
    benchmark::DoNotOptimize(payload);
  }
}

void BM_LameCommandLine(benchmark::State& state) {
  Corpus& c = corpus();
  const std::string bitrate = std::to_string(state.range(0));
  const std::string input = c.single.string();
  const std::string output = (c.dir / "single.mp3").string();
  std::vector<std::string> words = {"lame", "--silent", "-q", "0", "-b", bitrate, input, output};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  auto children_cpu_ms = [] {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
  };
  const double cpu_before = children_cpu_ms();
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("lame failed");
    }
  }
  state.counters["lame_cpu_ms"] = (children_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_ConvertFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transcode)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LameCommandLine)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();
