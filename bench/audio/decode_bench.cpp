// Decoding of a five-minute MP3 and FLAC, side by side with the ffmpeg program decoding
// the same file on one thread into the null muxer (goal: our time at most 1/0.9 of ffmpeg's); the
// clip export of the whole track (decoded, converted to 16 bits and written durably as a WAV file)
// beside ffmpeg on one thread writing the same WAV and then fsync'ing it (goal: at least 0.9 of
// ffmpeg's speed; compare BM_ClipExport with BM_FfmpegToWav); and the resampler's throughput in
// frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "audio/decoder.hpp"
#include "audio/resample.hpp"
#include "convert/commands.hpp"
#include "smoke.hpp"

namespace {

const std::string kDir = vz::bench::sized<std::string>("/tmp/vz-bench-audio", "/tmp/vz-bench-audio-smoke");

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

// The export of the whole track, as "cmd_export_clip" does it: decoded as it is read, cut, written
// to a temporary file beside the output, flushed to the disk and renamed.
void BM_ClipExport(benchmark::State& state, const char* file) {
  ensure_tracks();
  const std::string out = kDir + "/clip-ours.wav";
  for (auto _ : state) {
    auto made = vz::convert::cmd_export_clip(kDir + "/" + file, 0, 1e9, out);
    if (!made) state.SkipWithError(made.error().c_str());
  }
}

// ffmpeg writing the same 16-bit WAV on one thread, then the file fsync'ed (coreutils' sync FILE),
// the durable write the export makes.
void BM_FfmpegToWav(benchmark::State& state, const char* file) {
  ensure_tracks();
  const std::string out = kDir + "/clip-ffmpeg.wav";
  const std::string cmd = "ffmpeg -v quiet -threads 1 -y -i " + kDir + "/" + file + " -map 0:a -c:a pcm_s16le " + out +
                          " </dev/null && sync " + out;
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

BENCHMARK_CAPTURE(BM_DecodeOurs, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeFfmpeg, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeOurs, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeFfmpeg, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClipExport, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegToWav, mp3_5min, "five.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClipExport, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegToWav, flac_5min, "five.flac")->Unit(benchmark::kMillisecond)->UseRealTime();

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
