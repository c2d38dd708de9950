// The longest device buffer while a first playback fills the sample queue (a five-minute FLAC
// decodes ahead at full speed), as a percentage of the buffer's own duration: the counter
// "worst_pct_of_buffer" (goal: far below 100; above it the device runs dry). The device asks for
// 1024 stereo frames at 48 kHz every half millisecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "../../tests/audio/fake_backend.hpp"
#include "smoke.hpp"

namespace {

void BM_FirstFill(benchmark::State& state) {
  using namespace vz::audio;
  using Clock = std::chrono::steady_clock;
  const std::string dir = vz::bench::sized<std::string>("/tmp/vz-bench-audio", "/tmp/vz-bench-audio-smoke");
  if (std::system(("bash " VEVOZODID_SOURCE_DIR "/bench/audio/make-bench-audio.sh " + dir).c_str()) != 0)
    std::abort();
  constexpr size_t kFrames = 1024;
  constexpr double kRate = 48000;
  double worst_us = 0;
  for (auto _ : state) {
    // A new engine each time: its queue starts without room, as in a fresh process.
    auto device = std::make_shared<testing::FakeDevice>();
    auto engine = create_audio_engine_with(
        std::make_unique<testing::FakeBackend>(testing::FakeScript{.config = {48000, 2, SampleFormat::f32}}, device),
        launch_playback_threads);
    std::vector<float> buf(kFrames * 2);
    cmd_play_file(*engine, dir + "/five.flac");
    for (const auto end = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < end;) {
      const auto start = Clock::now();
      device->pull(buf);
      worst_us = std::max(worst_us, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    engine->stop_playback();
  }
  state.counters["worst_pct_of_buffer"] = worst_us / (kFrames / kRate * 1e6) * 100;
}
BENCHMARK(BM_FirstFill)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
