// The conversion rows of the command table, called as a page calls them: arguments, outputs on
// disk, folder conversion and the dialogs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "common/files.hpp"
#include "common/runtime.hpp"
#include "convert/commands.hpp"
#include "convert/seal.hpp"
#include "convert/transcode.hpp"
#include "main/commands.hpp"
#include "../main/fixture.hpp"
#include "support.hpp"
#include "zaduzored-idod/src/envelope.hpp"

using namespace vz;
using namespace vz::convert::testing;

namespace {

class Rows : public TempDir {
 protected:
  std::string run(const std::string& name, const Json& args) {
    static const app::CommandTable table =
        app::build_command_table(app::built_in_endpoints(), app::testing::data_protection());
    const auto* row = table.find(name);
    if (!row) return "no row";
    EXPECT_EQ(row->strand, nullptr) << name << " holds no part while it works";
    app::AppState state;
    app::Context context{shell, state};
    auto outcome = row->handler(args, name, context);
    return outcome ? "ok " + to_compact(*outcome) : "error " + outcome.error();
  }
  // The plaintext of a container, read back by the independent reader.
  std::string read_back(const std::string& container, const std::string& signature = "") {
    const std::string out = path("read-back.bin");
    run_tool("/usr/bin/python3 '" VEVOZODID_SOURCE_DIR "/tests/convert/read_wxk.py' '" + container + "' '" + out + "'" +
             (signature.empty() ? "" : " '" + signature + "'"));
    return slurp(out);
  }
  fakes::FakeShell shell;
};

std::string pub(const char* signature) { return *zaduzored::pubkey_from_signature(signature); }

}  // namespace

TEST_F(Rows, ConvertedFilesReadBackIndependently) {
  const std::string wav = slurp(fixture("stereo44k.wav"));
  // Without a quality the source's own bytes are sealed; more than one chunk here.
  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", fixture("stereo44k.wav")}, {"output", path("open.wxk")}}),
            "ok \"" + path("open.wxk") + "\"");
  EXPECT_TRUE(read_back(path("open.wxk")) == wav);

  // Recipients as objects or as two-element arrays; the second one's signature opens it.
  const Json recipients = Json::array({Json{{"wallet", "0xA"}, {"pubkey", "0x" + pub("sig-a")}, {"extra", 1}},
                                       Json::array({"0xB", "  " + pub("sig-b") + " "})});
  EXPECT_TRUE(run("cmd_convert_to_wxk_wallet", {{"input", fixture("stereo44k.wav")}, {"output", path("gated.wxk")},
                                                {"recipients", recipients}, {"quality", nullptr}})
                  .starts_with("ok"));
  EXPECT_TRUE(read_back(path("gated.wxk"), "sig-b") == wav);
}

TEST_F(Rows, ArgumentsAndRefusals) {
  auto wallet = [&](Json recipients, const std::string& input = "/nonexistent.wav") {
    return run("cmd_convert_to_wxk_wallet",
               {{"input", input}, {"output", path("x.wxk")}, {"recipients", std::move(recipients)}});
  };
  EXPECT_EQ(wallet(Json::array()), "error at least one recipient is required");
  EXPECT_NE(wallet(Json::array({Json::array({"only"})})).find("struct Recipient with 2 elements"), std::string::npos);
  EXPECT_NE(wallet(Json::array({7})).find("expected struct Recipient"), std::string::npos);
  EXPECT_NE(wallet(Json::array({Json{{"wallet", "w"}}})).find("missing field `pubkey`"), std::string::npos);
  // Keys are checked after the input was read.
  EXPECT_TRUE(wallet(Json::array({Json::array({"w", "zz"})})).starts_with("error read /nonexistent.wav: "));
  EXPECT_EQ(wallet(Json::array({Json::array({"w", "zz"})}), fixture("mono48k.wav")),
            "error invalid public key (expected hex)");
  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", fixture("mono48k.wav")}, {"output", path("x.wxk")}, {"quality", "abc"}}),
            "error unknown quality: abc");
  const std::string nowhere = path("no-folder/x.wxk");
  EXPECT_TRUE(run("cmd_convert_to_wxk", {{"input", fixture("mono48k.wav")}, {"output", nowhere}})
                  .starts_with("error write " + nowhere + ": No such file"));
  EXPECT_EQ(run("cmd_export_clip", {{"input", "x"}, {"startSec", 2}, {"endSec", 1}, {"output", "y"}}),
            "error clip end must be after start");
}

// A source whose container would pass what the player opens (here a sparse file of 4 GiB, read
// by none of these) is refused before anything is read or written, whatever the conversion.
TEST_F(Rows, AContainerThePlayerCouldNotOpenIsRefusedBeforeAnythingIsWritten) {
  fs::create_directory(path("big"));
  const std::string big = path("big/huge.wav");
  {
    std::ofstream(big).close();
    fs::resize_file(big, std::uintmax_t{4} << 30);
  }
  const std::string refused = "error " + convert::container_too_large_text();
  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", big}, {"output", path("big.wxk")}}), refused);
  EXPECT_EQ(run("cmd_convert_to_wxk_wallet",
                {{"input", big}, {"output", path("big.wxk")}, {"recipients", Json::array({Json::array({"w", pub("one")})})}}),
            refused);
  EXPECT_EQ(run("cmd_convert_folder", {{"folder", path("big")}}),
            "ok " + to_compact(Json::array({Json{{"input", big}, {"output", nullptr}, {"error", refused.substr(6)}}})));
  EXPECT_FALSE(fs::exists(path("big.wxk")));
  EXPECT_EQ(std::distance(fs::directory_iterator(path("big")), fs::directory_iterator()), 1) << "only the source";
}

TEST_F(Rows, FifosAndDevicesAnswerAtOnce) {
  // Nobody writes to the FIFOs and /dev/zero never ends: a command that waited on one or read it
  // whole would never answer.
  for (const char* name : {"fifo.wxk", "fifo.wav"}) ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
  for (const char* name : {"zero.wxk", "zero.wav"}) fs::create_symlink("/dev/zero", dir_ / name);
  const auto clip = [&](const std::string& input) {
    return run("cmd_export_clip", {{"input", input}, {"startSec", 0}, {"endSec", 1}, {"output", path("c.wav")}});
  };
  const auto convert = [&](const std::string& input, const Json& quality) {
    return run("cmd_convert_to_wxk", {{"input", input}, {"output", path("c.wxk")}, {"quality", quality}});
  };
  for (const char* name : {"fifo.wxk", "zero.wxk"}) {
    const std::string p = path(name);
    const std::string refused = "error read " + p + ": not a regular file";
    EXPECT_EQ(run("cmd_inspect_wxk", {{"path", p}}), refused);
    EXPECT_EQ(run("cmd_wxk_metadata", {{"path", p}}), refused);
    EXPECT_EQ(convert::playable_open_wxk(p).error(), refused.substr(6));
    EXPECT_EQ(clip(p), refused);
    EXPECT_EQ(convert(p, "original"), refused);
    EXPECT_EQ(convert(p, "128"), refused);
  }
  for (const char* name : {"fifo.wav", "zero.wav"}) {
    const std::string p = path(name);
    EXPECT_EQ(convert(p, nullptr), "error read " + p + ": not a regular file");
    EXPECT_EQ(convert(p, "128"), "error not a regular file");
    EXPECT_EQ(clip(p), "error not a regular file");
  }
  EXPECT_FALSE(fs::exists(path("c.wav")) || fs::exists(path("c.wxk")));

  // A sparse file larger than any container is refused by its size, without being read.
  {
    std::ofstream(path("huge.wxk"));
    fs::resize_file(path("huge.wxk"), convert::kMaxContainerBytes + 1);
  }
  EXPECT_EQ(run("cmd_inspect_wxk", {{"path", path("huge.wxk")}}),
            "error read " + path("huge.wxk") + ": file is larger than " + std::to_string(convert::kMaxContainerBytes) +
                " bytes");
}

// A source cut short or grown while it is read is sealed as neither version of it: refused, read
// as the file's own bytes or transcoded, and nothing is left at the output. (A file truncated while
// it was sealed used to answer success, its container matching neither.)
TEST_F(Rows, ASourceThatChangesSizeWhileItIsReadIsRefused) {
  const std::string song = path("song.wav");
  const std::vector<float> tone(44100 * 2 * 6, 0.25f);  // 6 s of stereo: several read pieces
  write_wav(song, tone, 2, 44100);
  const std::string original = slurp(song);
  const std::string changed = convert::changed_while_read_text();
  struct Case {
    const char* quality;
    bool grow;
  };
  for (const Case c : {Case{"original", false}, Case{"original", true}, Case{"128", false}, Case{"128", true}}) {
    SCOPED_TRACE(std::string(c.quality) + (c.grow ? ", grown" : ", cut short"));
    spill(song, original);
    const auto plan = convert::plan_payload(song, c.quality);
    ASSERT_TRUE(plan);
    bool changed_yet = false;
    const auto sent = convert::stream_payload(song, *plan, [&](std::string_view) -> std::expected<void, std::string> {
      if (!changed_yet) {
        if (c.grow) std::ofstream(song, std::ios::app | std::ios::binary) << std::string(1 << 20, '\0');
        else fs::resize_file(song, 1000);
      }
      changed_yet = true;
      return {};
    });
    ASSERT_TRUE(changed_yet);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), changed);
  }
  // Through the command: a file whose size says 0 while it reads on (the kernel's own status
  // files do) is refused, and nothing is written.
  fs::create_symlink("/proc/self/status", dir_ / "status.wav");
  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", path("status.wav")}, {"output", path("status.wxk")}}), "error " + changed);
  EXPECT_FALSE(fs::exists(path("status.wxk")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no temporary file left";
}

// A file whose name is not valid UTF-8 is listed by the scan under a lossy name (paths travel as
// text); every command given that name says the name could not be carried, not that the file is
// missing.
TEST_F(Rows, AListedFileWhoseNameIsNotUtf8SaysSoWhenUsed) {
  const std::vector<float> tone(44100, 0.25f);
  write_wav(dir_ / "caf\xe9.wav", tone, 1, 44100);
  const Json listed = Json::parse(run("cmd_scan_folder", {{"folder", dir_.string()}}).substr(3));
  ASSERT_EQ(listed.size(), 1u);
  const std::string lossy = listed[0]["path"];
  EXPECT_EQ(lossy, path("caf\uFFFD.wav"));
  const std::string not_carried(files::kNameNotCarried);
  for (const auto& [name, args] : std::initializer_list<std::pair<std::string, Json>>{
           {"cmd_read_metadata", {{"path", lossy}}},
           {"cmd_convert_to_wxk", {{"input", lossy}, {"output", path("out.wxk")}}},
           {"cmd_convert_to_wxk", {{"input", lossy}, {"output", path("out.wxk")}, {"quality", "128"}}},
           {"cmd_export_clip", {{"input", lossy}, {"startSec", 0}, {"endSec", 0.5}, {"output", path("out.wav")}}},
       }) {
    const std::string answer = run(name, args);
    EXPECT_TRUE(answer.starts_with("error ") && answer.find(not_carried) != std::string::npos) << name << ": " << answer;
  }
  EXPECT_FALSE(fs::exists(path("out.wxk")) || fs::exists(path("out.wav")));
}

TEST_F(Rows, OutputOverTheInputReplacesItOnlyWhenComplete) {
  const std::string song = path("song.wav");
  spill(song, slurp(fixture("mono48k.wav")));
  const std::string original = slurp(song);

  // A write that fails part way (the file-size limit) leaves the source as it was.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::string failed = run("cmd_convert_to_wxk", {{"input", song}, {"output", song}});
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(failed.starts_with("error write " + song + ": ")) << failed;
  EXPECT_EQ(slurp(song), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";

  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", song}, {"output", song}}), "ok \"" + song + "\"");
  EXPECT_TRUE(read_back(song) == original);
}

TEST_F(Rows, FolderConversion) {
  fs::create_directories(dir_ / "sub");
  spill(path("a.MP3"), slurp(fixture("stereo44k.mp3")));
  spill(path("a.wxk"), "an old container");
  spill(path("b.flac"), slurp(fixture("stereo44k.flac")));
  spill(path("b.mp3"), slurp(fixture("stereo44k.mp3")));
  spill(path("sub/c.wav"), slurp(fixture("mono48k.wav")));
  spill(path("notes.txt"), "not audio");
  fs::create_symlink(fixture("mono48k.wav"), dir_ / "link.wav");

  const Json items = Json::parse(run("cmd_convert_folder", {{"folder", dir_.string()}}).substr(3));
  std::map<std::string, Json> by_input;
  for (const Json& item : items) by_input[item["input"].get<std::string>()] = item;
  ASSERT_EQ(by_input.size(), 4u) << items.dump();  // a.MP3, b.flac, b.mp3, sub/c.wav; no link, no .wxk
  // Files are sealed side by side, but the answer keeps the order of the walk.
  std::vector<std::string> walked, answered;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    if (entry.is_regular_file() && !entry.is_symlink() && by_input.contains(entry.path().string()))
      walked.push_back(entry.path().string());
  for (const Json& item : items) answered.push_back(item["input"]);
  EXPECT_EQ(answered, walked);

  EXPECT_EQ(by_input[path("a.MP3")]["output"], path("a.wxk"));
  EXPECT_TRUE(read_back(path("a.wxk")) == slurp(path("a.MP3")));
  EXPECT_EQ(by_input[path("sub/c.wav")]["output"], path("sub/c.wxk"));

  // b.flac and b.mp3 both map to b.wxk: the first one converted keeps it, the other is an error.
  const Json& flac = by_input[path("b.flac")];
  const Json& mp3 = by_input[path("b.mp3")];
  ASSERT_NE(flac["output"].is_null(), mp3["output"].is_null()) << items.dump();
  const Json& winner = flac["output"].is_null() ? mp3 : flac;
  const Json& loser = flac["output"].is_null() ? flac : mp3;
  EXPECT_EQ(loser["error"], path("b.wxk") + " was already made from " + winner["input"].get<std::string>());
  EXPECT_TRUE(read_back(path("b.wxk")) == slurp(winner["input"].get<std::string>()));

  const Json bad = Json::parse(run("cmd_convert_folder", {{"folder", dir_.string()}, {"quality", "abc"}}).substr(3));
  ASSERT_EQ(bad.size(), 4u);
  for (const Json& item : bad) EXPECT_EQ(item["error"], "unknown quality: abc") << item.dump();

  EXPECT_EQ(run("cmd_convert_folder", {{"folder", path("missing")}}), "ok []");
  EXPECT_EQ(run("cmd_convert_folder", {{"folder", path("sub/c.wav")}}),
            "ok [{\"input\":\"" + path("sub/c.wav") + "\",\"output\":\"" + path("sub/c.wxk") + "\",\"error\":null}]");
}

// The files of one folder are sealed side by side: every round converts every one of them.
TEST_F(Rows, AFolderConversionConvertsEveryFileEveryRound) {
  const std::string wav = slurp(fixture("mono48k.wav"));
  for (int i = 0; i < 20; ++i) spill(path("t" + std::to_string(i) + ".wav"), wav);
  for (int round = 0; round < 30; ++round) {
    const Json items = Json::parse(run("cmd_convert_folder", {{"folder", dir_.string()}}).substr(3));
    ASSERT_EQ(items.size(), 20u) << "round " << round << ": " << items.dump();
    for (const Json& item : items) ASSERT_TRUE(item["error"].is_null()) << "round " << round << ": " << item.dump();
  }
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) left += entry.path().extension() == ".vztmp";
  EXPECT_EQ(left, 0u) << "temporary files left in the folder";
}

// An output the user names through a link (into another drive, say) is written where it leads.
TEST_F(Rows, AnOutputThatIsALinkIsWrittenWhereItLeads) {
  fs::create_directories(dir_ / "drive");
  spill(path("drive/song.wxk"), "an old container");
  fs::create_symlink(dir_ / "drive" / "song.wxk", dir_ / "song.wxk");
  EXPECT_EQ(run("cmd_convert_to_wxk", {{"input", fixture("stereo44k.wav")}, {"output", path("song.wxk")}}),
            "ok \"" + path("song.wxk") + "\"");
  EXPECT_TRUE(fs::is_symlink(dir_ / "song.wxk"));
  EXPECT_TRUE(read_back(path("drive/song.wxk")) == slurp(fixture("stereo44k.wav")));
}

TEST_F(Rows, AnItemThatThrowsEndsAsThatItemsErrorOnAnyThread) {
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"}) spill(path(name), "x");
  std::mutex m;
  std::condition_variable cv;
  std::set<std::thread::id> threads;
  const bool helpers = std::thread::hardware_concurrency() > 1;
  const auto items = convert::convert_folder_with(
      dir_.string(), [&](const std::string& input, const std::string&) -> std::expected<void, std::string> {
        {
          // Every item waits for a second thread to come, so that helpers throw too.
          std::unique_lock lock(m);
          threads.insert(std::this_thread::get_id());
          cv.notify_all();
          cv.wait_for(lock, std::chrono::seconds(10), [&] { return !helpers || threads.size() > 1; });
        }
        if (input.ends_with("a.mp3")) return {};
        if (input.ends_with("b.mp3")) throw std::bad_alloc();
        broken_invariant("a state the conversion cannot be in");
      });
  ASSERT_EQ(items.size(), 6u);
  for (const auto& item : items) {
    if (item.input.ends_with("a.mp3")) {
      EXPECT_EQ(item.output, path("a.wxk"));
    } else {
      EXPECT_FALSE(item.output) << item.input;
      EXPECT_EQ(item.error, std::string(kNoAnswer)) << item.input;
    }
  }
  if (helpers) {
    EXPECT_GT(threads.size(), 1u);
  }
}

TEST_F(Rows, DialogsAskWithTheirFilters) {
  shell.answers = {std::optional<std::string>("/music/x.flac"), std::optional<std::string>(), std::nullopt,
                   std::optional<std::string>("/clips/c.wav"), std::optional<std::string>()};
  EXPECT_EQ(run("cmd_pick_audio_file", Json::object()), "ok \"/music/x.flac\"");
  EXPECT_EQ(run("cmd_pick_audio_file", Json::object()), "ok null");
  EXPECT_EQ(run("cmd_pick_audio_file", Json::object()), "error channel closed");
  EXPECT_EQ(run("cmd_pick_clip_output", {{"suggested", "Song 0-5.wav"}}), "ok \"/clips/c.wav\"");
  EXPECT_EQ(run("cmd_pick_clip_output", {{"suggested", "x.wav"}}), "ok null");

  ASSERT_EQ(shell.asked.size(), 5u);
  const shell::DialogRequest& open = shell.asked[0];
  EXPECT_EQ(open.kind, shell::DialogRequest::Kind::open_file);
  EXPECT_EQ(open.filter->name, "Audio");
  EXPECT_EQ(open.filter->extensions, (std::vector<std::string>{"mp3", "flac", "wav", "ogg", "m4a", "aac"}));
  const shell::DialogRequest& save = shell.asked[3];
  EXPECT_EQ(save.kind, shell::DialogRequest::Kind::save_file);
  EXPECT_EQ(save.filter->name, "WAV audio");
  EXPECT_EQ(save.filter->extensions, std::vector<std::string>{"wav"});
  EXPECT_EQ(save.suggested_name, "Song 0-5.wav");
}

namespace {

using vz::app::testing::call;

class Playing : public vz::app::testing::RealTableTest {
 protected:
  void TearDown() override { fs::remove_all(dir_); }
  std::string sealed(const std::string& name, const std::string& source_fixture) {
    seal_file(dir_ / name, slurp(fixture(source_fixture)), "wav");
    return (dir_ / name).string();
  }
  Json state() { return call(dispatcher, app, "cmd_get_state", Json::object()).value; }
  fs::path dir_ = make_temp_dir();
};

}  // namespace

TEST_F(Playing, DecryptedBytesReachTheEngineAndAFailureLeavesItPlaying) {
  const std::string song = sealed("song.wxk", "stereo44k.wav");
  auto played = call(dispatcher, app, "cmd_play_wxk", {{"path", song}});
  ASSERT_TRUE(played.ok) << played.text();
  // Started before the answer: the poll that follows sees the playback.
  EXPECT_EQ(state()["is_playing"], true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state()["duration_seconds"].get<double>() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NEAR(state()["duration_seconds"].get<double>(), 3.0, 0.05);

  // A damaged file fails before the engine is touched.
  auto file = *whole_wxk_file(song);
  file.container.chunks[0].ct[10] ^= 0x80;
  const std::string damaged = (dir_ / "damaged.wxk").string();
  spill(damaged, [&] {
    auto b = *zaduzored::encode_wxk_file(file);
    return std::string(b.begin(), b.end());
  }());
  const Json before = state();
  auto failed = call(dispatcher, app, "cmd_play_wxk", {{"path", damaged}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text(), "\"cannot decrypt this file\"");
  const Json after = state();
  EXPECT_EQ(after["is_playing"], true);
  EXPECT_EQ(after["duration_seconds"], before["duration_seconds"]);
  EXPECT_GE(after["position_seconds"].get<double>(), before["position_seconds"].get<double>());
}
