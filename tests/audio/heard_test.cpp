// What a listener hears: the real engine plays files into a private PulseAudio null sink whose
// monitor is recorded, and the recording is read tone by tone. Each file is a sine whose frequency
// says where it comes from, so a stale sample of an earlier playback, or a late start, shows in
// the recording itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "pulse_daemon.hpp"
#include "tone_edges.hpp"
#include "wav_bytes.hpp"

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr unsigned kSinkRate = 48000;
constexpr double kOld = 1000;  // the sound that must not come back
constexpr double kNew = 3000;  // the sound that must start
// An amplitude that counts as heard: the files play at 0.5 × the default volume 0.8 = 0.4, and a
// single millisecond of that inside a 10 ms window still reads several times this.
constexpr double kHeard = 0.01;

// A 16-bit stereo WAV of `seconds` whose frequency at time t is `freq(t)`, amplitude 0.5, with the
// phase carried across frequency changes.
std::string tone_wav(unsigned rate, double seconds, const std::function<double(double)>& freq) {
  double phase = 0;
  return testing::wav16_stereo(rate, static_cast<uint32_t>(seconds * rate), [&, rate](uint32_t i) {
    const auto v = static_cast<int16_t>(std::lround(16383 * std::sin(phase)));
    phase = std::fmod(phase + 2 * kPi * freq(double(i) / rate) / rate, 2 * kPi);
    return std::pair<int16_t, int16_t>{v, v};
  });
}

// Reads the amplitude of one frequency in the left channel over windows of kWindow frames, through
// a Hann window (a steady sine of amplitude a reads a).
constexpr size_t kWindow = kSinkRate / 100;  // 10 ms
class Probe {
 public:
  explicit Probe(double freq) {
    for (size_t i = 0; i < kWindow; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(kWindow - 1));
      const double angle = 2 * kPi * freq * double(i) / kSinkRate;
      cos_[i] = w * std::cos(angle);
      sin_[i] = w * std::sin(angle);
      weight_ += w;
    }
  }
  double amplitude(const float* stereo) const {
    double re = 0, im = 0;
    for (size_t i = 0; i < kWindow; ++i) re += stereo[i * 2] * cos_[i], im -= stereo[i * 2] * sin_[i];
    return 2 * std::sqrt(re * re + im * im) / weight_;
  }

 private:
  std::array<double, kWindow> cos_{}, sin_{};
  double weight_ = 0;
};

// The recording from frame `base` on, read in windows 2.5 ms apart. Frames are counted from the
// start of the recording.
struct Tones {
  static constexpr size_t kHop = kWindow / 4;
  size_t base = 0;
  std::vector<float> stereo;
  size_t end() const { return base + stereo.size() / 2; }
  // The start of the first window from `from` on in which `freq` is heard (or not heard).
  std::optional<size_t> first(double freq, size_t from, bool heard = true) const {
    const Probe probe(freq);
    for (size_t f = std::max(from, base); f + kWindow <= end(); f += kHop)
      if ((probe.amplitude(&stereo[(f - base) * 2]) > kHeard) == heard) return f;
    return std::nullopt;
  }
};

double ms(size_t frames) { return 1000.0 * double(frames) / kSinkRate; }

// How long each thread that makes the sound has waited for a CPU so far, in ms, by thread id: the
// kernel's own account. The threads are the engine's (all of this process but the test's own)
// and the sound server's.
using CpuWaits = std::map<pid_t, double>;
CpuWaits cpu_waits(pid_t server) {
  CpuWaits waits;
  for (const pid_t pid : {getpid(), server}) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      const pid_t tid = std::stoi(task.path().filename().string());
      if (tid == getpid()) continue;
      std::ifstream in(task.path() / "schedstat");
      double on_cpu_ns = 0, waited_ns = 0;
      if (in >> on_cpu_ns >> waited_ns) waits[tid] = waited_ns / 1e6;
    }
  }
  return waits;
}
// What those threads waited for a CPU between two readings: what a busy machine withheld from
// the sound, which no bound on the engine's own delay may count against it.
double waited_between(const CpuWaits& from, const CpuWaits& to) {
  double total = 0;
  for (const auto& [tid, waited] : to) {
    const auto before = from.find(tid);
    total += waited - (before == from.end() ? 0 : before->second);
  }
  return total;
}

// The real engine on a private daemon, with the recording of its sink.
class Heard : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon_.emplace("float32le", kSinkRate, 2);
    if (!daemon_->ready()) GTEST_SKIP() << "pulseaudio could not start here: " << daemon_->log();
    auto engine = create_audio_engine();
    ASSERT_TRUE(engine.has_value());
    engine_ = *engine;
    ASSERT_NE(engine_->cells()->device_rate.load(), 0u) << "the engine found no output: " << daemon_->log();
  }
  void TearDown() override {
    if (engine_) engine_->stop_playback();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = daemon_->dir() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // Starts recording once the files are made: a recorder that falls behind while the machine is
  // busy catches up only slowly.
  void record() { ASSERT_TRUE(daemon_->start_capture(kSinkRate, 2)) << daemon_->log(); }
  Tones recording(size_t from) const {
    std::ifstream in(daemon_->dir() / "capture.raw", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * 2 * sizeof(float)));
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Tones t{from, std::vector<float>(bytes.size() / sizeof(float) / 2 * 2)};
    std::memcpy(t.stereo.data(), bytes.data(), t.stereo.size() * sizeof(float));
    return t;
  }
  // Waits until the recording holds `freq` for `seconds` in a row after frame `from`; the
  // recording from there, or none. The recorder may fall seconds behind on a busy machine, so the
  // wait is long and the recording is read on its own timeline.
  std::optional<Tones> heard_for(double freq, size_t from, double seconds) {
    const size_t need = static_cast<size_t>(seconds * kSinkRate);
    for (const auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      Tones t = recording(from);
      for (auto start = t.first(freq, from); start; start = t.first(freq, *start + Tones::kHop)) {
        const auto quiet = t.first(freq, *start, false);
        if ((quiet ? *quiet : t.end()) - *start >= need) return t;
        if (!quiet) break;
        start = quiet;
      }
    }
    return std::nullopt;
  }
  size_t mark() const { return daemon_->captured_frames(); }
  void play_on(double seconds) { ASSERT_TRUE(daemon_->wait_for_captured_frames(mark() + size_t(seconds * kSinkRate))); }

  std::optional<testing::PulseDaemon> daemon_;
  std::shared_ptr<AudioEngine> engine_;
};

// Play the old sound, leave it one way or another, then start the new one: nothing of the old
// sound is heard ahead of the new one or inside it.
TEST_F(Heard, TheOldSoundNeverComesBackAfterAPauseAStopOrASeek) {
  const std::string old_wav = write("old.wav", tone_wav(44100, 3, [](double) { return kOld; }));
  const std::string new_wav = write("new.wav", tone_wav(44100, 3, [](double) { return kNew; }));
  // Old for 3 s, then new: a seek into the second half.
  const std::string both_wav = write("both.wav", tone_wav(44100, 6, [](double t) { return t < 3 ? kOld : kNew; }));
  record();
  struct Case {
    const char* name;
    std::string first;
    std::function<void(AudioEngine&)> leave, start_new;
  };
  const Case cases[] = {
      {"pause, then play another file", old_wav, [](AudioEngine& e) { e.pause(); },
       [&](AudioEngine& e) { cmd_play_file(e, new_wav); }},
      {"stop, then play another file", old_wav, [](AudioEngine& e) { e.stop_playback(); },
       [&](AudioEngine& e) { cmd_play_file(e, new_wav); }},
      {"pause, then seek into the new sound", both_wav, [](AudioEngine& e) { e.pause(); },
       [](AudioEngine& e) { e.seek_seconds(4.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = mark();
    cmd_play_file(*engine_, c.first);
    ASSERT_TRUE(heard_for(kOld, before, 0.4)) << "the old sound was never heard";
    const size_t left = mark();
    c.leave(*engine_);
    play_on(0.3);
    c.start_new(*engine_);
    const auto t = heard_for(kNew, left, 0.4);
    ASSERT_TRUE(t) << "the new sound was never heard";
    engine_->stop_playback();
    // The old sound stopped at least 0.3 s before the new one starts: what the output kept of it
    // would sound just ahead of the new one, or within it.
    const size_t new_start = *t->first(kNew, left);
    const size_t from = std::max(left, new_start - std::min(new_start, size_t(kSinkRate / 4)));
    const auto again = t->first(kOld, from);
    EXPECT_FALSE(again && *again < new_start + size_t(0.4 * kSinkRate))
        << "the old sound was heard " << (*again < new_start ? ms(new_start - *again) : -ms(*again - new_start))
        << " ms before the new one started";
    play_on(0.2);
  }
}

// A seek while playing is heard at once, whatever is left of the file after the target and
// whatever the file's rate: the gap between the last of the old position and the first of the
// new one stays short. On a busy machine the threads that make the sound wait for a CPU, and the
// silence grows by that wait: the kernel's account of it, up to the moment the new position is
// first heard, is the machine's part of the gap, not the engine's.
TEST_F(Heard, ASeekWhilePlayingSoundsTheNewPositionAtOnce) {
  // Two minutes: the old tone up to 25 s, the new one after it.
  const auto two_minutes = [&](unsigned rate) {
    return write("long" + std::to_string(rate) + ".wav", tone_wav(rate, 120, [](double t) { return t < 25 ? kOld : kNew; }));
  };
  const std::string cd_rate = two_minutes(44100), sink_rate = two_minutes(48000);
  record();
  struct Case {
    const std::string* file;
    double target;
  };
  for (const Case& c : {Case{&cd_rate, 30}, Case{&cd_rate, 61}, Case{&cd_rate, 115}, Case{&sink_rate, 30}}) {
    SCOPED_TRACE(*c.file + ", seek to " + std::to_string(c.target) + " s");
    const size_t before = mark();
    cmd_play_file(*engine_, *c.file);
    ASSERT_TRUE(heard_for(kOld, before, 0.5)) << "the old position was never heard";
    const size_t seek_at = mark();
    const CpuWaits at_seek = cpu_waits(daemon_->pid());
    engine_->seek_seconds(c.target);
    CpuWaits at_new;
    for (const auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(5ms)) {
      if (recording(seek_at).first(kNew, seek_at)) {
        at_new = cpu_waits(daemon_->pid());
        break;
      }
    }
    const double withheld = waited_between(at_seek, at_new);
    const auto t = heard_for(kNew, seek_at, 0.3);
    ASSERT_TRUE(t) << "the new position was never heard";
    engine_->stop_playback();
    const size_t new_start = *t->first(kNew, seek_at);
    // The old position plays until the seek drops it; the last window that still holds it ends
    // the gap's start.
    const Probe old_tone(kOld);
    size_t old_end = seek_at;
    for (size_t f = t->base; f + kWindow <= new_start; f += Tones::kHop)
      if (old_tone.amplitude(&t->stereo[(f - t->base) * 2]) > kHeard) old_end = f + kWindow;
    const double gap = old_end < new_start ? ms(new_start - old_end) : 0;
    EXPECT_LE(gap, 150 + withheld) << "silence of " << gap << " ms between the old position and the new one, while "
                                   << "the threads that make the sound waited " << withheld << " ms for a CPU";
    play_on(0.2);
  }
}

// The position is what has been heard, so after a seek it never runs ahead of the time since the
// seek: the output drops what it held, and until its clock has caught up with that, nothing it is
// handed counts as heard. A busy machine can only make the position lag, never lead.
TEST_F(Heard, APositionAfterASeekNeverRunsAheadOfTheClock) {
  const std::string wav = write("seek.wav", tone_wav(48000, 20, [](double) { return kOld; }));
  cmd_play_file(*engine_, wav);
  const auto started = std::chrono::steady_clock::now();
  while (engine_->player_state_snapshot().position_seconds < 0.3) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, 30s) << "the file never played";
    std::this_thread::sleep_for(5ms);
  }
  std::string worst;
  double worst_lead = 0;
  for (const double target : {12.0, 3.0, 15.5, 8.25, 1.0, 17.0, 5.5, 10.0, 2.0, 14.0}) {
    const auto asked = std::chrono::steady_clock::now();
    engine_->seek_seconds(target);
    // Long enough for the stream's timing to be read again after the flush.
    for (const auto end = asked + 400ms; std::chrono::steady_clock::now() < end;) {
      const double heard = engine_->player_state_snapshot().position_seconds - target;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
      // The position counts whole milliseconds.
      if (heard - elapsed > worst_lead + 0.001) {
        worst_lead = heard - elapsed;
        worst = std::to_string(heard) + " s heard " + std::to_string(elapsed) + " s after the seek to " +
                std::to_string(target) + " s";
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_TRUE(worst.empty()) << "the position ran ahead of the clock: " << worst;
}

// The spectrum the page polls while a steady tone plays holds every band still (no bar drops and
// comes back); after a pause every level falls by 0.6 an update.
TEST_F(Heard, TheSpectrumOfASteadyToneHoldsStillAndFallsByPointSixAfterAPause) {
  const std::string wav = write("steady.wav", tone_wav(48000, 4, [](double) { return 1500.0; }));
  record();
  const size_t before = mark();
  cmd_play_file(*engine_, wav);
  ASSERT_TRUE(heard_for(1500, before, 0.3)) << "the tone was never heard";
  // Nothing asked for the levels yet, so none were analysed: the first asks start the analysis.
  const auto live_by = std::chrono::steady_clock::now() + 2s;
  while (std::ranges::max(engine_->spectrum_snapshot()) <= 0.5f && std::chrono::steady_clock::now() < live_by)
    std::this_thread::sleep_for(5ms);
  std::vector<float> low(kSpectrumBands, 2.0f), high(kSpectrumBands, -1.0f);
  for (const auto end = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    const auto levels = engine_->spectrum_snapshot();
    for (size_t k = 0; k < kSpectrumBands; ++k) low[k] = std::min(low[k], levels[k]), high[k] = std::max(high[k], levels[k]);
  }
  const float loudest = *std::max_element(high.begin(), high.end());
  EXPECT_GT(loudest, 0.5f);  // about the square root of 0.5 x 0.8
  // A hundredth of the bar's height: the window's leakage far from the tone moves about that much.
  constexpr float kUnseen = 0.01f;
  for (size_t k = 0; k < kSpectrumBands; ++k)
    EXPECT_LE(high[k] - low[k], std::max(0.1f * high[k], kUnseen))
        << "band " << k << " moved between " << low[k] << " and " << high[k] << " over a second";

  // Each update after the pause shows 0.6 of the one before, from the loudest band down.
  const size_t band = static_cast<size_t>(std::max_element(high.begin(), high.end()) - high.begin());
  engine_->pause();
  std::vector<float> seen{engine_->spectrum_snapshot()[band]};
  for (const auto end = std::chrono::steady_clock::now() + 2s; seen.size() < 8 && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(2ms)) {
    const float now = engine_->spectrum_snapshot()[band];
    if (now != seen.back()) seen.push_back(now);
  }
  ASSERT_GE(seen.size(), 8u) << "the level stopped falling at " << seen.back();
  for (size_t i = 2; i < seen.size(); ++i)  // the first step may be the tone's last fresh reading
    EXPECT_NEAR(seen[i] / seen[i - 1], 0.6, 0.001) << "update " << i << ": " << seen[i - 1] << " to " << seen[i];
}

// A seek to 4.0 s is heard from 4.0 s in every format the player lists, and the position shown
// counts from where it was heard. The fixtures hold 1 kHz up to 4.0 s, 2 kHz up to 4.2 s and 3 kHz
// after it: how much of the first two is heard after the seek, before the 3 kHz, tells where it
// landed (a stall of the output on a busy machine adds silence, which counts for nothing).
TEST_F(Heard, ASeekIsHeardFromTheSampleAskedForInEveryListedFormat) {
  const auto fixtures = std::filesystem::path(VEVOZODID_BINARY_DIR) / "fixtures" / "audio";
  record();
  for (const char* file : {"seek.wav", "seek.flac", "seek.mp3", "seek-q3.ogg", "seek-q6.ogg", "seek-sparse.ogg",
                           "seek-aac.m4a", "seek-alac.m4a", "seek.aac"}) {
    SCOPED_TRACE(file);
    const size_t before = mark();
    cmd_play_file(*engine_, (fixtures / file).string());
    ASSERT_TRUE(heard_for(1000, before, 0.3)) << "the file was never heard";
    engine_->stop_playback();
    play_on(0.3);
    const size_t seek_at = mark();
    engine_->seek_seconds(4.0);
    const auto t = heard_for(3000, seek_at, 0.3);
    ASSERT_TRUE(t) << "the end of the file was never heard";
    const auto start = testing::tone_edge(t->stereo, 2, kSinkRate, {1000, 2000, 3000}, 0.2);
    ASSERT_TRUE(start);
    const auto edge = testing::tone_edge(t->stereo, 2, kSinkRate, {3000}, 0.2, *start);
    ASSERT_TRUE(edge);
    const double before_edge = testing::tone_time(t->stereo, 2, kSinkRate, 1000, 0.2, *start, *edge) +
                               testing::tone_time(t->stereo, 2, kSinkRate, 2000, 0.2, *start, *edge);
    const double heard = 4.2 - before_edge;
    const double offset = engine_->cells()->start_offset_ms.load() / 1000.0;
    engine_->stop_playback();
    EXPECT_NEAR(heard, 4.0, 0.03) << "the seek to 4.0 s was heard from " << heard << " s";
    EXPECT_NEAR(offset, heard, 0.03) << "the position counts from " << offset << " s, heard from " << heard << " s";
    play_on(0.2);
  }
}

}  // namespace
}  // namespace vz::audio
