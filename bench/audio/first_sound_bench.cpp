// Time to first sound on a private null sink, measured on the sink's monitor, beside `paplay` of
// the same file into the same sink:
//  - BM_LaunchToFirstSound: a fresh process that builds the engine and plays at once (the probe
//    program) against a fresh `paplay`. Counters "engine_ms", "paplay_ms", "ratio" (engine over
//    paplay), "process_start_ms" (from the spawn to the probe's main: loading its libraries) and
//    "first_play_ms" (from the probe's play command to the sound).
//  - BM_PlayToFirstSound: cmd_play_file on an engine that has been running for a while, against a
//    fresh `paplay`. Counters "play_ms", "paplay_ms" and "ratio".
// The monitor is read in 5 ms blocks; a block is stamped when it arrives, which delays both sides
// alike.
#include <benchmark/benchmark.h>
#include <pulse/simple.h>
#include <spawn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "../../tests/audio/pulse_daemon.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr unsigned kRate = 48000;
constexpr size_t kBlockFrames = kRate / 200;

// The sink's monitor, read on a thread: the arrival time of each block and whether it was loud.
class Monitor {
 public:
  Monitor() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kBlockFrames * 2 * sizeof(float));
    int error = 0;
    stream_ = pa_simple_new(nullptr, "vz-first-sound", PA_STREAM_RECORD, "vztest.monitor", "monitor", &format, nullptr,
                            &attr, &error);
    if (stream_) reader_ = std::thread([this] { read(); });
  }
  ~Monitor() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool ok() const { return stream_ != nullptr; }

  // The arrival of the first loud block at or after `since`; none within five seconds.
  std::optional<Clock::time_point> first_sound(Clock::time_point since) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> heard;
    changed_.wait_for(lock, 5s, [&] {
      if (last_loud_ >= since) heard = last_loud_;
      return heard.has_value();
    });
    return heard;
  }
  // Waits until 100 ms in a row have been quiet.
  bool wait_quiet() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return quiet_blocks_ >= 20; });
  }

 private:
  void read() {
    std::vector<float> block(kBlockFrames * 2);
    while (!stop_) {
      if (pa_simple_read(stream_, block.data(), block.size() * sizeof(float), nullptr) < 0) return;
      const auto arrived = Clock::now();
      bool loud = false;
      for (float v : block) loud = loud || std::abs(v) > 0.1f;
      {
        std::lock_guard lock(mutex_);
        // The first loud block of a sound: later blocks of the same sound do not move the mark.
        if (loud && quiet_blocks_ > 0) last_loud_ = arrived;
        quiet_blocks_ = loud ? 0 : quiet_blocks_ + 1;
      }
      changed_.notify_all();
    }
  }

  pa_simple* stream_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point last_loud_{};
  size_t quiet_blocks_ = 1;
};

// Half a second of a 1 kHz tone at amplitude 0.5, loud from its first millisecond.
std::string tone_file(const vz::audio::testing::PulseDaemon& daemon) {
  const auto path = daemon.dir() / "tone.wav";
  std::ofstream(path, std::ios::binary) << vz::audio::testing::wav16_stereo(kRate, kRate / 2, [](uint32_t i) {
    const auto v = static_cast<int16_t>(16383 * std::sin(2 * 3.141592653589793 * 1000.0 * i / kRate));
    return std::pair<int16_t, int16_t>{v, v};
  });
  return path.string();
}

// A child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  static Child start(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    child.out = fdopen(fds[0], "r");
    return child;
  }
  void end() {
    vz::audio::testing::end_process(pid);
    if (out) fclose(out);
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A fresh `paplay` of `file`: milliseconds from its start to its first sound.
std::optional<double> paplay_to_first_sound(Monitor& monitor, const std::string& file) {
  if (!monitor.wait_quiet()) return std::nullopt;
  const auto started = Clock::now();
  Child child = Child::start({"paplay", file});
  const auto heard = monitor.first_sound(started);
  child.end();
  if (!heard) return std::nullopt;
  return ms(*heard - started);
}

struct Rig {
  vz::audio::testing::PulseDaemon daemon{"float32le", kRate, 2};
  std::optional<Monitor> monitor;
  std::string tone;
  Rig() {
    if (!daemon.ready()) return;
    monitor.emplace();
    tone = tone_file(daemon);
  }
  bool ready() const { return monitor && monitor->ok(); }
};

void BM_LaunchToFirstSound(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) return state.SkipWithError("no pulseaudio daemon with a null sink here");
  double engine_total = 0, process_start_total = 0, first_play_total = 0, paplay_total = 0;
  for (auto _ : state) {
    const auto paplay = paplay_to_first_sound(*rig.monitor, rig.tone);
    if (!rig.monitor->wait_quiet() || !paplay) return state.SkipWithError("paplay was not heard");
    const auto started = Clock::now();
    Child probe = Child::start({FIRST_SOUND_PROBE, rig.tone});
    const auto heard = rig.monitor->first_sound(started);
    long long entered_ns = 0, asked_ns = 0;
    const bool said = probe.out && std::fscanf(probe.out, "%lld %lld", &entered_ns, &asked_ns) == 2;
    probe.end();
    if (!heard || !said) return state.SkipWithError("the probe was not heard");
    const Clock::time_point entered{std::chrono::nanoseconds(entered_ns)}, asked{std::chrono::nanoseconds(asked_ns)};
    state.SetIterationTime(ms(*heard - started) / 1000);
    engine_total += ms(*heard - started);
    process_start_total += ms(entered - started);
    first_play_total += ms(*heard - asked);
    paplay_total += *paplay;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine_total / n;
  state.counters["process_start_ms"] = process_start_total / n;
  state.counters["first_play_ms"] = first_play_total / n;
  state.counters["paplay_ms"] = paplay_total / n;
  state.counters["ratio"] = engine_total / paplay_total;
}
BENCHMARK(BM_LaunchToFirstSound)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayToFirstSound(benchmark::State& state) {
  using namespace vz::audio;
  Rig rig;
  if (!rig.ready()) return state.SkipWithError("no pulseaudio daemon with a null sink here");
  auto engine = create_audio_engine();
  if (!engine) return state.SkipWithError(engine.error().c_str());
  cmd_play_file(**engine, rig.tone);  // the engine has played before
  double play_total = 0, paplay_total = 0;
  for (auto _ : state) {
    (*engine)->stop_playback();
    const auto paplay = paplay_to_first_sound(*rig.monitor, rig.tone);
    if (!rig.monitor->wait_quiet() || !paplay) return state.SkipWithError("paplay was not heard");
    const auto asked = Clock::now();
    cmd_play_file(**engine, rig.tone);
    const auto heard = rig.monitor->first_sound(asked);
    if (!heard) return state.SkipWithError("the engine was not heard");
    state.SetIterationTime(ms(*heard - asked) / 1000);
    play_total += ms(*heard - asked);
    paplay_total += *paplay;
  }
  (*engine)->stop_playback();
  const double n = static_cast<double>(state.iterations());
  state.counters["play_ms"] = play_total / n;
  state.counters["paplay_ms"] = paplay_total / n;
  state.counters["ratio"] = play_total / paplay_total;
}
BENCHMARK(BM_PlayToFirstSound)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
