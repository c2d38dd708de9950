/*
 * Tests the audio engine with a scripted fake output backend and a launcher that only records each
 * playback start, so no decoder thread or real device runs. A Rig builds the engine and then plays
 * both missing parts: deliver puts samples into the shared sample queue and can mark the current
 * generation as fully decoded, and pull asks the fake device's data callback for one buffer.
 * Player-state snapshots are then checked against the frames played, the start offset, the
 * duration cell and the frames the device reports as still unplayed. Many checks rely on the
 * generation counter moving on every start, seek and stop.
 */
#include "audio/engine.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "audio/commands.hpp"
#include "fake_backend.hpp"
#include "log_capture.hpp"

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

using testing::FakeBackend;
using testing::FakeDevice;
using testing::FakeScript;
using testing::LogCapture;

// Playback threads stand-in: each start is recorded; the test decides what the "decoder" delivers.
struct Launches {
  std::mutex mutex;
  std::vector<PlaybackStart> starts;
  // Each launch appends its PlaybackStart under the mutex and ignores the shared cells. The test,
  // not a decoder, then decides what reaches the queue.
  PlaybackLauncher launcher() {
    return [this](const SharedCells&, PlaybackStart s) {
      std::lock_guard l(mutex);
      starts.push_back(std::move(s));
    };
  }
};

struct Rig {
  LogCapture log;
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  Launches launches;
  // Declared after launches, so the engine is destroyed first and its launcher never runs against
  // a destroyed Launches.
  std::shared_ptr<AudioEngine> engine;
  // A default FakeScript opens 48 kHz stereo f32, which the tests marked "48 kHz stereo" rely on.
  explicit Rig(FakeScript script = {}) {
    engine = create_audio_engine_with(std::make_unique<FakeBackend>(std::move(script), device), launches.launcher());
  }
  EngineCells& cells() { return *engine->cells(); }
  // What a decoder and pump of the current playback would leave behind.
  void deliver(size_t samples, bool finished) {
    {
      std::lock_guard l(cells().sample_queue.mutex);
      cells().sample_queue.value.append(std::vector<float>(samples, 0.1f));
    }
    // Storing the current generation as finished is what the engine reads as the decoder having
    // reached the end.
    if (finished) cells().finished_generation.store(cells().generation.load());
  }
  void pull(size_t frames) {
    // Sized as frames times the opened channel count. The max with 1 keeps the buffer non-empty
    // when no stream was opened and channels is still 0.
    std::vector<float> buf(frames * std::max<uint32_t>(device->opened.channels, 1));
    device->pull(buf);
  }
};

TEST(EngineStart, EachFailingOutputStepLeavesASilentEngineWithTheWarning) {
  struct Case {
    const char* what;
    FakeScript script;
    const char* text;
    bool published;
  };
  // published tells whether the device's rate and channels were stored before the failing step.
  // The format failure comes after the config query, so that config is still published.
  // throw_in_open ends the output thread without a report.
  const std::vector<Case> cases = {
      {"no device", {.fail_device = "no default output device"}, "no default output device", false},
      {"no config", {.fail_config = "config query failed"}, "config query failed", false},
      {"format", {.config = {44100, 6, SampleFormat::other}}, "unsupported sample format", true},
      {"open", {.fail_open = "Connection refused"}, "Connection refused", true},
      {"start", {.fail_start = "Stream start failed"}, "Stream start failed", true},
      {"thread ended", {.throw_in_open = true}, "receiving on a closed channel", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.script);
    EXPECT_NE(rig.log.text().find(std::string("audio output unavailable \xE2\x80\x94 engine running in silent mode: ") +
                                  c.text),
              std::string::npos)
        << rig.log.text();
    EXPECT_EQ(rig.cells().device_rate.load(), c.published ? c.script.config.sample_rate : 0u);
    EXPECT_EQ(rig.cells().device_channels.load(), c.published ? c.script.config.channels : 0u);
    // Silent mode: the position stays at the start offset and the end never comes.
    rig.engine->start_playback(LocalSource{"a.mp3"}, 5.0, 5000);
    rig.deliver(1000, true);
    for (int i = 0; i < 2; ++i) {
      const PlayerState st = rig.engine->player_state_snapshot();
      EXPECT_EQ(st.position_seconds, 5.0);
      EXPECT_FALSE(st.finished);
      EXPECT_TRUE(st.is_playing);
    }
  }
}

TEST(EngineStart, ReportAfterTheSecondIsLostButTheOutputStillPlays) {
  // The start step answers only after 1.5 s, past the engine's one-second wait, so the warning is
  // logged even though the stream does start later.
  Rig rig({.delay_report = 1500ms});
  EXPECT_NE(rig.log.text().find("silent mode: receiving on a closed channel"), std::string::npos);
  // Polls for up to 5 s because the fake stream starts on the output thread.
  for (const auto deadline = std::chrono::steady_clock::now() + 5s;
       !rig.device->started && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(rig.device->started);
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 0);
  rig.deliver(960, false);
  rig.pull(480);
  // Pulled frames are counted although the engine has already logged silent mode.
  EXPECT_EQ(rig.cells().frames_played.load(), 480u);
}

TEST(EngineStart, HealthyOutputPublishesTheDeviceAndWarnsNothing) {
  Rig rig({.config = {44100, 1, SampleFormat::i16}});
  EXPECT_EQ(rig.log.text().find("silent mode"), std::string::npos);
  EXPECT_EQ(rig.cells().device_rate.load(), 44100u);
  EXPECT_EQ(rig.device->opened.format, SampleFormat::i16);
  std::vector<int16_t> buf(64);
  // Pull through an i16 buffer, matching the opened format.
  rig.device->pull(buf);  // silence while nothing plays
  EXPECT_EQ(buf, std::vector<int16_t>(64, 0));
}

TEST(EngineStart, DeviceStreamIsPausedWhileNothingPlays) {
  Rig rig;
  // Polls because pause requests reach the fake device from the output thread, not from the
  // calling thread.
  auto paused_becomes = [&](bool want) {
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         rig.device->paused != want && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(5ms);
    return rig.device->paused == want;
  };
  ASSERT_TRUE(rig.device->started);
  EXPECT_TRUE(paused_becomes(true));
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 0);
  EXPECT_TRUE(paused_becomes(false));
  rig.engine->pause();
  EXPECT_TRUE(paused_becomes(true));
  rig.engine->resume();
  EXPECT_TRUE(paused_becomes(false));
  rig.engine->stop_playback();
  EXPECT_TRUE(paused_becomes(true));
}

TEST(EngineState, SnapshotBeforeAnyPlayback) {
  Rig rig;
  const PlayerState st = rig.engine->player_state_snapshot();
  EXPECT_EQ(to_compact(Json(st)),
            R"({"track_id":null,"source":"None","position_seconds":0.0,"duration_seconds":0.0,"is_playing":false,)"
            R"("volume":0.8,"eq_bands":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"preset_name":"Flat","finished":false})");
  // The end-of-track rule never fires at generation 0, even with the flags lined up.
  rig.engine->resume();
  EXPECT_FALSE(rig.engine->player_state_snapshot().finished);
}

TEST(EngineState, PositionFollowsPlayedFramesAndIsCappedByTheDuration) {
  Rig rig;  // 48 kHz stereo
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 0);
  rig.cells().duration_ms = 1000;
  // 48000 * 2 * 2 samples is 2 s of stereo frames at 48 kHz.
  rig.deliver(48000 * 2 * 2, false);
  // 24000 frames at 48 kHz is 0.5 s.
  rig.pull(24000);
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 0.5);
  rig.pull(48000);
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 1.0);  // 1.5 s played, 1 s long
  rig.cells().duration_ms = 0;  // unknown length: no cap
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 1.5);
  EXPECT_EQ(rig.engine->player_state_snapshot().duration_seconds, 0.0);
}

TEST(EngineState, EndIsReportedOnceAndAgainAfterAResume) {
  Rig rig;
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 0);
  // 960 samples is 480 stereo frames.
  rig.deliver(960, true);
  EXPECT_FALSE(rig.engine->player_state_snapshot().finished);  // the device has not taken it all
  rig.pull(480);
  PlayerState st = rig.engine->player_state_snapshot();
  EXPECT_TRUE(st.finished);
  EXPECT_FALSE(st.is_playing);
  // The second snapshot after the end no longer reports finished.
  st = rig.engine->player_state_snapshot();
  EXPECT_FALSE(st.finished);
  // A resume re-arms the end report, and the same end is reported again.
  rig.engine->resume();
  EXPECT_TRUE(rig.engine->player_state_snapshot().finished);
}

// The device holds what the callback wrote until it plays it: the position is what has been heard,
// and the end comes once the last sample has been, not when the callback took it.
TEST(EngineState, PositionAndEndFollowWhatTheDeviceHasPlayed) {
  Rig rig;  // 48 kHz stereo
  // The start offset is 2000 ms, and 48000 * 2 samples is 1 s of audio.
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 2000);
  rig.deliver(48000 * 2, true);
  rig.pull(24000);
  rig.device->unplayed = 12000;
  // 2 s plus 0.5 s pulled, minus 12000 unplayed frames (0.25 s), gives 2.25.
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 2.25);
  rig.pull(24000);  // the queue is empty, a quarter of a second still to be heard
  PlayerState st = rig.engine->player_state_snapshot();
  EXPECT_FALSE(st.finished);
  EXPECT_TRUE(st.is_playing);
  // 2 s plus 1.0 s pulled, minus 0.25 s unplayed, gives 2.75.
  EXPECT_EQ(st.position_seconds, 2.75);
  rig.pull(4800);  // silence behind the last sample
  // The 4800 frames of silence count as pulled: 2 + 1.1 - 0.25 = 2.85.
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 2.85);
  rig.device->unplayed = 4800;  // only that silence is left
  st = rig.engine->player_state_snapshot();
  EXPECT_TRUE(st.finished);
  // 2 + 1.1 - 0.1 = 3.0, and the end is reported once the device holds only that silence.
  EXPECT_EQ(st.position_seconds, 3.0);
  // Unheard frames never take the position below the start offset.
  rig.engine->seek_seconds(1.0);
  rig.device->unplayed = 96000;
  rig.deliver(960, false);
  rig.pull(480);
  // 96000 unplayed frames (2 s) against 480 pulled would fall below 1.0, so the position stays at
  // the offset.
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 1.0);
}

TEST(EngineState, StopKeepsSourceAndDurationAndSeekRestartsIt) {
  Rig rig;
  rig.engine->start_playback(LocalSource{"a.mp3"}, std::nullopt, 0);
  rig.cells().duration_ms = 200000;
  rig.deliver(9600, false);
  rig.pull(2400);
  rig.engine->stop_playback();
  PlayerState st = rig.engine->player_state_snapshot();
  // After a stop the position reads 0, while the duration cell is left as it was.
  EXPECT_EQ(st.position_seconds, 0.0);
  EXPECT_EQ(st.duration_seconds, 200.0);
  EXPECT_FALSE(st.is_playing);
  EXPECT_FALSE(st.finished);
  EXPECT_TRUE(rig.cells().sample_queue.value.empty());

  rig.engine->seek_seconds(10);
  ASSERT_EQ(rig.launches.starts.size(), 2u);
  EXPECT_EQ(std::get<LocalSource>(rig.launches.starts[1].source).path, "a.mp3");
  EXPECT_EQ(rig.launches.starts[1].start_at, 10.0);
  // The relaunch carries the generation the seek moved to, so the decoder serves the current
  // playback.
  EXPECT_EQ(rig.launches.starts[1].generation, rig.cells().generation.load());
  st = rig.engine->player_state_snapshot();
  EXPECT_EQ(st.position_seconds, 10.0);
  EXPECT_EQ(st.duration_seconds, 200.0);  // kept until the decoder publishes it again
  EXPECT_TRUE(st.is_playing);
}

TEST(EngineState, SeekTargetsAndPause) {
  Rig rig;
  rig.engine->seek_seconds(12);  // nothing played yet: nothing happens
  EXPECT_TRUE(rig.launches.starts.empty());
  EXPECT_EQ(rig.cells().generation.load(), 0u);

  rig.engine->start_playback(NetworkSource{"http://127.0.0.1:1/a", std::nullopt}, std::nullopt, 0);
  rig.engine->pause();
  struct Case {
    double target;
    uint32_t offset;
    double start_at;
  };
  // A negative or NaN target gives offset 0. At 1e10 s the millisecond offset stops at the uint32
  // maximum while start_at keeps 1e10, and 1.5 ms becomes 1.
  for (const Case& c : {Case{30.5, 30500, 30.5}, Case{-3, 0, 0}, Case{NAN, 0, 0}, Case{1e10, 4294967295u, 1e10},
                        Case{0.0015, 1, 0.0015}}) {
    // Pausing before each seek shows that the seek itself turns playing back on.
    rig.engine->pause();
    rig.engine->seek_seconds(c.target);
    EXPECT_EQ(rig.cells().start_offset_ms.load(), c.offset) << c.target;
    EXPECT_EQ(rig.launches.starts.back().start_at, c.start_at);
    EXPECT_TRUE(rig.cells().player_shared.playing.load());  // a seek always plays
  }
  rig.deliver(48000 * 2, false);
  rig.engine->seek_seconds(30.5);
  rig.pull(4800);
  // The pulled frames add nothing to 30.5, because the seek dropped the second of samples
  // delivered before it.
  EXPECT_EQ(rig.engine->player_state_snapshot().position_seconds, 30.5);  // the old samples were dropped
}

// The start-up demo is played only for its tags: as the first playback it starts paused, and a
// resume plays it from its first sample; after anything else has played it starts as any other.
TEST(EngineState, TheStartupDemoStartsPausedOnlyAsTheFirstPlayback) {
  Rig rig;
  rig.engine->start_startup_demo(LocalSource{"demo"});
  ASSERT_EQ(rig.launches.starts.size(), 1u);
  // As the first playback the demo is launched but not playing.
  EXPECT_FALSE(rig.cells().player_shared.playing.load());
  rig.deliver(960, false);
  std::vector<float> buf(960);
  EXPECT_EQ(rig.device->pull(buf), 0u);  // nothing of it reaches the device
  rig.engine->pause();
  rig.engine->resume();
  // After pause and resume the 960 queued samples (480 frames) reach the device.
  EXPECT_EQ(rig.device->pull(buf), 960u);
  EXPECT_EQ(rig.cells().frames_played.load(), 480u);

  rig.engine->start_startup_demo(LocalSource{"demo"});
  // A second demo, with a playback already behind it, starts playing.
  EXPECT_TRUE(rig.cells().player_shared.playing.load());
  EXPECT_EQ(rig.launches.starts.size(), 2u);
}

TEST(EngineState, GenerationMovesBeforeTheQueueIsCleared) {
  Rig rig;
  rig.engine->start_playback(LocalSource{"a"}, std::nullopt, 0);
  rig.engine->start_playback(LocalSource{"b"}, std::nullopt, 0);
  rig.engine->stop_playback();
  ASSERT_EQ(rig.launches.starts.size(), 2u);
  EXPECT_EQ(rig.launches.starts[0].generation, 1u);
  EXPECT_EQ(rig.launches.starts[1].generation, 2u);
  // Two starts took generations 1 and 2, and the stop moved it to 3.
  EXPECT_EQ(rig.cells().generation.load(), 3u);
  // Each of them drops what the device holds of the playback before it.
  EXPECT_EQ(rig.device->discards.load(), 3u);
}

TEST(TuningCommands, StoreClampedValuesAndAnswerTheStoredState) {
  Rig rig;
  AudioEngine& e = *rig.engine;
  // Volume is clamped to 0..1.
  e.set_volume(1.5f);
  EXPECT_EQ(rig.cells().volume.value, 1.0f);
  e.set_volume(-1.0f);
  EXPECT_EQ(rig.cells().volume.value, 0.0f);
  // Preamp is clamped to -12..12 dB.
  e.set_preamp(20.0f);
  EXPECT_EQ(rig.cells().preamp_db.value, 12.0f);
  e.set_preamp(-20.0f);
  EXPECT_EQ(rig.cells().preamp_db.value, -12.0f);
  // A band gain is clamped to 12 dB. Indices 10 and 12 lie outside the ten bands and change
  // nothing.
  e.set_eq_band(3, 30.0f);
  e.set_eq_band(10, 5.0f);
  e.set_eq_band(12, 5.0f);
  EqGains want{0, 0, 0, 12, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(e.player_state_snapshot().eq_bands, want);

  // The preset name is matched without regard to case.
  cmd_apply_preset(e, "full treble");
  EXPECT_EQ(e.player_state_snapshot().eq_bands, find_preset("Full Treble")->bands_db);
  EXPECT_EQ(rig.cells().preamp_db.value, -12.0f);  // a preset moves only the gains
  const Json state = e.player_state_snapshot();
  EXPECT_EQ(state["preset_name"], "Flat");
  // The volume still holds the 0.0 from the last set_volume.
  EXPECT_EQ(state["volume"].dump(), "0.0");

  // set_vocal_removal answers the state it stored.
  EXPECT_TRUE(e.set_vocal_removal(true));
  EXPECT_TRUE(rig.cells().vocal_removal.load());
  EXPECT_FALSE(e.set_vocal_removal(false));
  // With nothing played, the spectrum is 32 zeros.
  EXPECT_EQ(e.spectrum_snapshot(), std::vector<float>(32, 0.0f));
}

TEST(PlaybackCommands, DriveTheEngine) {
  Rig rig;
  AudioEngine& e = *rig.engine;
  // A seek before any source launches nothing.
  e.seek_seconds(10);  // no source yet
  EXPECT_TRUE(rig.launches.starts.empty());
  cmd_play_file(e, "/music/a.flac");
  EXPECT_TRUE(e.player_state_snapshot().is_playing);
  e.pause();
  EXPECT_FALSE(e.player_state_snapshot().is_playing);
  e.resume();
  EXPECT_TRUE(e.player_state_snapshot().is_playing);
  e.stop_playback();
  EXPECT_FALSE(e.player_state_snapshot().is_playing);

  const std::string url = "https://user:pw@cdn.example/t/9.mp3?sig=SECRET#x";
  // The URL holds user info, a query and a fragment. The bearer is handed to the launch unchanged.
  cmd_play_stream(e, "https://cdn.example", url, "trk-9", SecretBytes(std::string_view("tok")));
  cmd_play_stream(e, "https://cdn.example", "http://127.0.0.1/s", "trk-10", std::nullopt);
  ASSERT_EQ(rig.launches.starts.size(), 3u);
  const auto& s = std::get<NetworkSource>(rig.launches.starts[1].source);
  EXPECT_EQ(s.url, url);
  EXPECT_EQ(s.token_origin, "https://cdn.example");
  ASSERT_TRUE(s.bearer.has_value());
  EXPECT_EQ(s.bearer->view(), "tok");
  EXPECT_FALSE(std::get<NetworkSource>(rig.launches.starts[2].source).bearer.has_value());
  const std::string log = rig.log.text();
  // The logged URL keeps only scheme, host and path, so the password and query never reach the
  // log.
  EXPECT_NE(log.find("play_stream: track trk-9 (https://cdn.example/t/9.mp3)"), std::string::npos) << log;
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
  EXPECT_EQ(log.find("pw"), std::string::npos);
}

}  // namespace
}  // namespace vz::audio
