// Peak memory while a one-hour MP3 plays: a device that asks for buffers as fast as it can plays the
// whole hour through the real decoder, pump and queue. The counter "peak_rss_mib" stays far below
// the decoded track's size ("track_mib").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "../../tests/audio/fake_backend.hpp"
#include "smoke.hpp"

namespace {

double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_PlayOneHour(benchmark::State& state) {
  const std::string dir = vz::bench::sized<std::string>("/tmp/vz-bench-audio", "/tmp/vz-bench-audio-smoke");
  if (std::system(("bash " VEVOZODID_SOURCE_DIR "/bench/audio/make-bench-audio.sh " + dir).c_str()) != 0)
    std::abort();
  using namespace vz::audio;
  auto device = std::make_shared<testing::FakeDevice>();
  auto engine = create_audio_engine_with(
      std::make_unique<testing::FakeBackend>(testing::FakeScript{.config = {48000, 2, SampleFormat::f32}}, device),
      launch_playback_threads);
  std::vector<float> buf(4096 * 2);
  uint64_t frames = 0;
  for (auto _ : state) {
    cmd_play_file(*engine, dir + "/hour.mp3");
    for (;;) {
      device->pull(buf);
      if (engine->player_state_snapshot().finished) break;
    }
    frames = engine->cells()->frames_played.load();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["track_mib"] = static_cast<double>(frames) * 2 * sizeof(float) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlayOneHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
