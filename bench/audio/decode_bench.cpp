// Decoding of a five-minute MP3 and FLAC, side by side with the ffmpeg program decoding
// the same file on one thread into the null muxer (goal: our time at most 1/0.9 of ffmpeg's), and
// the resampler's throughput in frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "audio/decoder.hpp"
#include "audio/resample.hpp"

namespace {

const std::string kDir = "/tmp/vz-bench-audio";

void ensure_tracks() {
  static const bool made = [] {
    const std::string cmd = "bash " VEVOZODID_SOURCE_DIR "/bench/audio/make-bench-audio.sh " + kDir;
    return std::system(cmd.c_str()) == 0;
  }();
  if (!made) std::abort();
}

void BM_DecodeOurs(benchmark::State& state, const char* file) {
  ensure_tracks();
  for (auto _ : state) {
    // The player's own loop, its chunks handed on and dropped as the null muxer drops ffmpeg's.
    size_t samples = 0;
    auto source = vz::audio::open_file_source(kDir + "/" + file);
    if (!source) {
      state.SkipWithError(source.error().c_str());
      break;
    }
    auto decoded = vz::audio::decode_loop(std::move(*source), [&](vz::audio::DecodedChunk&& chunk) {
      samples += chunk.samples.size();
      return true;
    }, vz::audio::new_decode_control());
    if (!decoded) state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(samples);
  }
}

void BM_DecodeFfmpeg(benchmark::State& state, const char* file) {
  ensure_tracks();
  const std::string cmd = "ffmpeg -v quiet -threads 1 -i " + kDir + "/" + file + " -f null - </dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

BENCHMARK_CAPTURE(BM_DecodeOurs, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeFfmpeg, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeOurs, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeFfmpeg, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample44To48(benchmark::State& state) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> chunk(1152 * 2);
  for (float& x : chunk) x = d(gen);
  vz::audio::Resampler r(44100, 2, 48000, 2);
  std::vector<float> out;
  out.reserve(4096);
  for (auto _ : state) {
    out.clear();
    r.process(chunk, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["in_frames_per_s"] = benchmark::Counter(1152, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Resample44To48);

}  // namespace
