// The audio rows of the real command table, called through the dispatcher as a page calls them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "../common/loopback_server.hpp"
#include "../main/fixture.hpp"
#include "audio/equalizer.hpp"
#include "main/commands.hpp"

namespace vz::app {
namespace {

class AudioRows : public testing::RealTableTest {
 protected:
  testing::Answer call(std::string name, Json args = Json::object()) {
    return testing::call(dispatcher, app, std::move(name), std::move(args));
  }
  Json gains() { return call("cmd_get_state").value["eq_bands"]; }
};

TEST_F(AudioRows, PresetsListSynchronouslyAndApplyByCaseInsensitiveName) {
  auto listed = testing::start(dispatcher, app, "cmd_list_presets", Json::object());
  auto answer = listed.wait();
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->thread, std::this_thread::get_id());
  EXPECT_EQ(answer->value.size(), 25u);

  EXPECT_EQ(call("cmd_apply_preset", {{"presetName", "rOcK"}}).text(), "null");
  EXPECT_EQ(to_compact(gains()), "[4.0,3.0,2.0,0.0,-1.0,-1.0,0.0,2.0,4.0,5.0]");
  EXPECT_EQ(call("cmd_apply_preset", {{"presetName", "Rock "}}).text(), "null");
  EXPECT_EQ(call("cmd_apply_preset", {{"presetName", "full bass & treble"}}).text(), "null");
  EXPECT_EQ(to_compact(gains()), "[6.0,5.0,3.0,0.0,-2.0,-1.0,1.0,4.0,6.0,7.0]");
}

TEST_F(AudioRows, TuningCommandsAnswer) {
  EXPECT_EQ(call("cmd_set_eq_band", {{"band", 12}, {"gainDb", 3}}).text(), "null");
  EXPECT_EQ(call("cmd_set_eq_band", {{"band", 2}, {"gainDb", 30}}).text(), "null");
  EXPECT_EQ(to_compact(gains()), "[0.0,0.0,12.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]");
  EXPECT_FALSE(call("cmd_set_eq_band", {{"band", -1}, {"gainDb", 3}}).ok);
  EXPECT_EQ(call("cmd_set_volume", {{"volume", 2}}).text(), "null");
  EXPECT_EQ(call("cmd_get_state").value["volume"], 1.0);
  EXPECT_EQ(call("cmd_set_preamp", {{"preampDb", -20}}).text(), "null");
  EXPECT_EQ(call("cmd_set_vocal_removal", {{"enabled", true}}).text(), "true");
  EXPECT_EQ(call("cmd_set_vocal_removal", {{"enabled", false}}).text(), "false");
  EXPECT_EQ(call("cmd_get_spectrum").text(), to_compact(Json(std::vector<double>(32, 0.0))));
}

TEST_F(AudioRows, PlaybackCommandsAnswerNullAndAMissingFileEndsOnce) {
  EXPECT_EQ(call("cmd_seek_seconds", {{"seconds", 12}}).text(), "null");
  EXPECT_EQ(call("cmd_get_state").text(),
            R"({"track_id":null,"source":"None","position_seconds":0.0,"duration_seconds":0.0,"is_playing":false,)"
            R"("volume":0.8,"eq_bands":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"preset_name":"Flat","finished":false})");
  EXPECT_EQ(call("cmd_play_file", {{"path", "/nonexistent/x.mp3"}}).text(), "null");
  int finished = 0;
  for (int i = 0; i < 100 && finished == 0; ++i) {
    const Json st = call("cmd_get_state").value;
    finished += st["finished"].get<bool>();
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(call("cmd_get_state").value["finished"], false);
  // A stream the server refuses with 404: its download ends at once, so no thread outlives the test.
  vz::testing::LoopbackServer server;
  server.http.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  ASSERT_TRUE(server.start());
  const std::string url = server.url("/none");
  EXPECT_EQ(call("cmd_play_stream", {{"url", url}, {"trackId", "t1"}, {"authBearer", nullptr}}).text(), "null");
  finished = 0;
  for (int i = 0; i < 250 && finished == 0; ++i) {
    finished += call("cmd_get_state").value["finished"].get<bool>();
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(finished, 1);
  server.stop();
  EXPECT_EQ(call("cmd_pause").text(), "null");
  EXPECT_EQ(call("cmd_get_state").value["is_playing"], false);
  EXPECT_EQ(call("cmd_resume").text(), "null");
  EXPECT_EQ(call("cmd_stop").text(), "null");
  EXPECT_EQ(call("cmd_seek_seconds", {{"seconds", -5}}).text(), "null");
  const Json st = call("cmd_get_state").value;  // a seek always plays (or has already played to its end)
  EXPECT_TRUE(st["is_playing"].get<bool>() || st["finished"].get<bool>());
}

// The page's polls are answered while their call is handled, on the calling thread, before the
// call returns, so the answer goes back in the message's reply; they do not wait behind a busy
// audio strand. The end of a track is still reported by one poll only.
TEST_F(AudioRows, PollsAreAnsweredWithinTheCallWhileTheStrandIsBusy) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  state.get<audio::AudioEngine>()->strand.post([&holding, released] {
    holding.set_value();
    released.wait();
  });
  holding.get_future().wait();
  for (const char* poll : {"cmd_get_state", "cmd_get_spectrum"}) {
    std::optional<testing::Answer> answer;
    shell::Reply reply([&](bool ok, Json value) { answer = testing::Answer{ok, std::move(value), std::this_thread::get_id()}; });
    ASSERT_TRUE(dispatcher.invoke_handler(Call{poll, Json::object(), reply, app}));
    ASSERT_TRUE(answer.has_value()) << poll << " was not answered before the call returned";
    EXPECT_TRUE(answer->ok) << poll;
    EXPECT_EQ(answer->thread, std::this_thread::get_id()) << poll;
  }
  // A task of the strand still waits its turn.
  auto paused = testing::start(dispatcher, app, "cmd_pause", Json::object());
  release.set_value();
  ASSERT_TRUE(paused.wait());

  // Polls from several threads at once over one end: exactly one reports it.
  EXPECT_EQ(call("cmd_play_file", {{"path", "/nonexistent/x.mp3"}}).text(), "null");
  std::atomic<int> finished{0};
  std::atomic<bool> playing{true};
  std::vector<std::thread> pollers;
  for (int t = 0; t < 4; ++t)
    pollers.emplace_back([&] {
      for (int i = 0; i < 2000 && playing.load(); ++i) {
        const Json st = call("cmd_get_state").value;
        if (st["finished"].get<bool>()) ++finished;
        if (!st["is_playing"].get<bool>()) playing = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  for (auto& p : pollers) p.join();
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace vz::app
