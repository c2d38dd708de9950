// The engine against a real PulseAudio daemon with a null sink, captured with parec.
#include <httplib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "audio/pulse_output.hpp"
#include "../common/loopback_server.hpp"
#include "log_capture.hpp"
#include "pulse_daemon.hpp"
#include "wav_bytes.hpp"

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

constexpr double kPi = 3.141592653589793;

// Every playback delivers two seconds of a 1 kHz sine of amplitude 0.5 at the device's format.
void sine_launcher(const SharedCells& cells, PlaybackStart) {
  const uint32_t rate = cells->device_rate.load();
  const uint32_t channels = std::max<uint32_t>(cells->device_channels.load(), 1);
  std::vector<float> samples;
  for (uint32_t f = 0; f < rate * 2; ++f)
    for (uint32_t c = 0; c < channels; ++c) samples.push_back(0.5f * std::sin(2 * kPi * 1000.0 * f / rate));
  std::lock_guard lock(cells->sample_queue.mutex);
  cells->sample_queue.value.append(samples);
  cells->finished_generation.store(cells->generation.load());
}

// What the sink's monitor still records after the end (the output's and the recorder's latency),
// in frames at `rate`.
size_t tail_frames(unsigned rate) { return rate * 3 / 10; }

// Polls the state (and `each`, every 20 ms) until the playback reports its end; false after 10 s.
template <class Each = void (*)()>
bool wait_until_finished(AudioEngine& engine, Each each = [] {}) {
  for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    each();
    if (engine.player_state_snapshot().finished) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The largest RMS over 50 ms windows of the first channel.
double loudest_rms(const std::vector<float>& interleaved, unsigned channels, unsigned rate) {
  const size_t window = rate / 20;
  double best = 0;
  const size_t frames = interleaved.size() / channels;
  for (size_t start = 0; start + window <= frames; start += window / 2) {
    double sum = 0;
    for (size_t f = start; f < start + window; ++f) sum += double(interleaved[f * channels]) * interleaved[f * channels];
    best = std::max(best, std::sqrt(sum / window));
  }
  return best;
}

struct SinkCase {
  const char* format;
  unsigned rate;
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.format << ' ' << c.rate; }

class PulseOutput : public ::testing::TestWithParam<SinkCase> {};

TEST_P(PulseOutput, PushedSamplesReachTheSinkWithVolumeAndEqualiser) {
  const SinkCase sink = GetParam();
  testing::PulseDaemon daemon(sink.format, sink.rate, 2);
  if (!daemon.ready()) GTEST_SKIP() << "pulseaudio could not start here: " << daemon.log();
  testing::LogCapture log;
  auto engine = create_audio_engine_with(make_pulse_backend(), sine_launcher);
  ASSERT_EQ(log.text().find("silent mode"), std::string::npos) << log.text() << daemon.log();
  EXPECT_EQ(engine->cells()->device_rate.load(), sink.rate);
  EXPECT_EQ(engine->cells()->device_channels.load(), 2u);

  engine->set_volume(0.5f);
  engine->set_eq_band(5, 6.0f);  // the 1 kHz band: x2 at its centre
  ASSERT_TRUE(daemon.start_capture(sink.rate, 2)) << daemon.log();
  cmd_play_file(*engine, "sine");
  EXPECT_TRUE(wait_until_finished(*engine));
  ASSERT_TRUE(daemon.wait_for_captured_frames(daemon.captured_frames() + tail_frames(sink.rate)));
  const auto captured = daemon.stop_capture();
  ASSERT_GT(captured.size(), sink.rate * 2u);
  // 0.5 amplitude x 0.5 volume x 10^(6/20) gain: a sine of amplitude ~0.5, RMS ~0.353.
  const double want = 0.5 * 0.5 * std::pow(10.0, 6.0 / 20.0) / std::sqrt(2.0);
  EXPECT_NEAR(loudest_rms(captured, 2, sink.rate), want, 0.02);
  EXPECT_GE(engine->player_state_snapshot().position_seconds, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sinks, PulseOutput,
                         ::testing::Values(SinkCase{"float32le", 48000}, SinkCase{"s16le", 44100}),
                         [](const auto& info) { return std::string(info.param.format); });

// A 1 kHz sine of amplitude 0.5 as a 16-bit stereo WAV file of `seconds` at 48 kHz.
std::string sine_wav(unsigned seconds) {
  return testing::wav16_stereo(48000, 48000 * seconds, [](uint32_t i) {
    const auto v = static_cast<int16_t>(16383 * std::sin(2 * kPi * 1000.0 * i / 48000));
    return std::pair<int16_t, int16_t>{v, v};
  });
}

TEST(PulseStream, AStreamFromTheLoopbackServerIsHeardAndMovesTheSpectrum) {
  testing::PulseDaemon daemon("float32le", 48000, 2);
  if (!daemon.ready()) GTEST_SKIP() << "pulseaudio could not start here: " << daemon.log();
  const std::string wav = sine_wav(3);
  vz::testing::LoopbackServer server;
  server.http.Get("/stream.wav", [&](const httplib::Request&, httplib::Response& res) { res.set_content(wav, "audio/wav"); });
  ASSERT_TRUE(server.start());

  auto engine = create_audio_engine();
  ASSERT_TRUE(engine.has_value());
  AudioEngine& e = **engine;
  ASSERT_TRUE(daemon.start_capture(48000, 2)) << daemon.log();
  cmd_play_stream(e, "", server.url("/stream.wav"), "t1", std::nullopt);
  double loudest_band = 0;
  const bool finished = wait_until_finished(e, [&] {
    for (float level : e.spectrum_snapshot()) loudest_band = std::max(loudest_band, double(level));
  });
  EXPECT_TRUE(daemon.wait_for_captured_frames(daemon.captured_frames() + tail_frames(48000)));
  const auto captured = daemon.stop_capture();
  server.stop();
  EXPECT_TRUE(finished);
  EXPECT_GT(loudest_band, 0.3);  // the sine's band, at about sqrt(0.5 x 0.8 volume)
  EXPECT_NEAR(loudest_rms(captured, 2, 48000), 0.5 * 0.8 / std::sqrt(2.0), 0.03);
}

TEST(PulseOutputMissing, WithoutADaemonEveryCommandStillAnswers) {
  char dir[] = "/tmp/vz-nopulse-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("PULSE_SERVER", (std::string("unix:") + dir + "/none").c_str(), 1);
  testing::LogCapture log;
  auto engine = create_audio_engine_with(make_pulse_backend(), [](const SharedCells& cells, PlaybackStart) {
    std::lock_guard lock(cells->sample_queue.mutex);
    cells->sample_queue.value.append(std::vector<float>(1000, 0.1f));
    cells->finished_generation.store(cells->generation.load());
  });
  unsetenv("PULSE_SERVER");
  std::filesystem::remove_all(dir);
  EXPECT_NE(log.text().find("audio output unavailable \xE2\x80\x94 engine running in silent mode: no default output device"),
            std::string::npos)
      << log.text();
  AudioEngine& e = *engine;
  e.set_volume(0.3f);
  e.set_preamp(3.0f);
  e.set_eq_band(1, 2.0f);
  cmd_apply_preset(e, "rock");
  EXPECT_TRUE(e.set_vocal_removal(true));
  EXPECT_EQ(e.spectrum_snapshot().size(), 32u);
  cmd_play_file(e, "x");
  e.pause();
  e.resume();
  e.seek_seconds(4);
  const PlayerState st = e.player_state_snapshot();
  EXPECT_EQ(st.position_seconds, 4.0);
  EXPECT_FALSE(st.finished);  // nothing takes the samples in silent mode
  e.stop_playback();
  EXPECT_FALSE(e.player_state_snapshot().is_playing);
}

}  // namespace
}  // namespace vz::audio
