// Playback of fixtures through the real decoder and pump into a fake output device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"
#include "common/files.hpp"
#include "fake_backend.hpp"
#include "log_capture.hpp"

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

std::string fixture(const std::string& name) {
  return (std::filesystem::path(VEVOZODID_BINARY_DIR) / "fixtures" / "audio" / name).string();
}

// The threads of this process: a playback's decoder and pump are the only ones that come and go.
size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

struct Player {
  testing::LogCapture log;
  std::shared_ptr<testing::FakeDevice> device = std::make_shared<testing::FakeDevice>();
  std::shared_ptr<AudioEngine> engine;
  explicit Player(DeviceConfig config = {48000, 2, SampleFormat::f32}) {
    engine = create_audio_engine_with(std::make_unique<testing::FakeBackend>(testing::FakeScript{.config = config}, device),
                                      launch_playback_threads);
  }
  size_t queued() {
    std::lock_guard l(engine->cells()->sample_queue.mutex);
    return engine->cells()->sample_queue.value.size();
  }
  // Pulls device buffers until the state reports the end; answers how many reports of it came.
  int play_to_end(size_t max_buffers = 2000) {
    std::vector<float> buf(1024 * 2);
    int ends = 0;
    for (size_t i = 0; i < max_buffers && ends == 0; ++i) {
      device->pull(buf);
      ends += engine->player_state_snapshot().finished;
      if (queued() == 0) std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < 3; ++i) ends += engine->player_state_snapshot().finished;
    return ends;
  }
};

TEST(Playback, AFileDecodesResamplesPlaysAndEndsOnce) {
  Player p;
  cmd_play_file(*p.engine, fixture("tone.wav"));  // 1 s at 44.1 kHz into a 48 kHz device
  for (int i = 0; i < 200 && p.engine->cells()->duration_ms.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(p.engine->player_state_snapshot().duration_seconds, 1.0);
  EXPECT_EQ(p.play_to_end(), 1);
  // 44,100 frames become about 48,000: the last held frame is never played.
  EXPECT_NEAR(static_cast<double>(p.engine->cells()->frames_played.load()), 48000.0, 2.0);
  EXPECT_NEAR(p.engine->player_state_snapshot().position_seconds, 1.0, 0.002);
  EXPECT_FALSE(p.engine->player_state_snapshot().is_playing);
}

// A file that cannot be played is logged and ends once, and its decoder thread ends with it: a FIFO
// (which nobody writes) or a folder is no regular file and is never opened for reading.
TEST(Playback, AnUnplayableFileLogsItsErrorAndEndsOnce) {
  const auto fifo = std::filesystem::temp_directory_path() / ("vz-play-fifo-" + std::to_string(::getpid()) + ".mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {fixture("missing.mp3"), "decode error: No such file or directory (os error 2)"},
      // A name listed lossily (it is not valid UTF-8) names no file, and says why.
      {fixture("caf\uFFFD.mp3"), "decode error: " + std::string(files::kNameNotCarried)},
      {fixture("text.mp3"), "decode error: Invalid data found when processing input"},
      {fifo.string(), "decode error: not a regular file"},
      {std::filesystem::temp_directory_path().string(), "decode error: not a regular file"},
  };
  Player p;
  const size_t idle_threads = thread_count();
  for (const Case& c : cases) {
    cmd_play_file(*p.engine, c.path);
    EXPECT_EQ(p.play_to_end(), 1) << c.path;
    EXPECT_NE(p.log.text().find(c.error), std::string::npos) << c.path << "\n" << p.log.text();
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         thread_count() > idle_threads && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(thread_count(), idle_threads) << c.path << ": a playback thread is still running";
  }
  std::filesystem::remove(fifo);
  cmd_play_file(*p.engine, fixture("tone.wav"));
  EXPECT_EQ(p.play_to_end(), 1) << "the engine still plays";
}

TEST(Playback, AQuickSecondPlayRetiresTheFirst) {
  Player p({44100, 1, SampleFormat::f32});
  const size_t idle_threads = thread_count();
  cmd_play_file(*p.engine, fixture("flac16.flac"));
  cmd_play_file(*p.engine, fixture("mono22k.wav"));  // 1 s of mono 22.05 kHz: 44,100 output frames
  EXPECT_EQ(p.play_to_end(), 1);
  EXPECT_NEAR(static_cast<double>(p.engine->cells()->frames_played.load()), 44100.0, 2.0);
  // Once every thread of both playbacks has ended, nothing of the first can still arrive.
  for (const auto deadline = std::chrono::steady_clock::now() + 5s;
       thread_count() > idle_threads && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(thread_count(), idle_threads);
  EXPECT_EQ(p.queued(), 0u);
}

TEST(Playback, SeekRestartsTheFileAtTheTarget) {
  Player p;
  cmd_play_file(*p.engine, fixture("flac16.flac"));
  p.engine->pause();
  p.engine->seek_seconds(0.5);
  EXPECT_TRUE(p.engine->player_state_snapshot().is_playing);
  EXPECT_EQ(p.play_to_end(), 1);
  // Played from half a second: what the demuxer lands on before it is decoded and dropped.
  EXPECT_NEAR(static_cast<double>(p.engine->cells()->frames_played.load()), 24000.0, 48.0);
  // At the end: the half second left, counted from the target, less the resampler's part frame.
  EXPECT_NEAR(p.engine->player_state_snapshot().position_seconds, 1.0, 0.002);
}

// A target past the end, however far, lands at the end: nothing more plays and the end comes once.
TEST(Playback, ASeekPastTheEndEndsTheTrack) {
  for (const double target : {1.5, 1e300, std::numeric_limits<double>::infinity()}) {
    Player p;
    cmd_play_file(*p.engine, fixture("flac16.flac"));
    p.engine->seek_seconds(target);
    EXPECT_EQ(p.play_to_end(), 1) << target;
    EXPECT_LT(p.engine->cells()->frames_played.load(), 12000u) << target << ": played from the start";
    EXPECT_EQ(p.engine->player_state_snapshot().position_seconds, 1.0) << target;
  }
}

}  // namespace
}  // namespace vz::audio
