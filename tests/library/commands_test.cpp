// The library's rows of the command table: names, how they run and how their arguments are read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../common/fake_shell.hpp"
#include "common/files.hpp"

#include "lyrics/lyrics_service.hpp"
#include "main/commands.hpp"
#include "../common/write_file.hpp"

using namespace vz;

namespace {

// No row here seals or opens anything.
const protect::DataProtection kNoDataFolder{files::DataFolder()};

// Builds the command table once, with the lyrics endpoint on a loopback port where nothing
// listens, so the one network row fails quickly. It then runs the named row with a fresh shell and
// app state. The result is "ok " plus compact JSON, "error " plus the message, or "no row" for an
// unknown name.
std::string run(const std::string& name, const std::string& args) {
  // The table is static, so every call in this file shares the rows built by the first call.
  static const app::CommandTable table = [] {
    app::Endpoints endpoints = app::built_in_endpoints();
    endpoints.lyrics = "http://127.0.0.1:1";  // nothing listens there
    return app::build_command_table(endpoints, kNoDataFolder);
  }();
  const auto* row = table.find(name);
  if (!row) return "no row";
  // Of the rows asked for here, only cmd_fetch_synced_lyrics is expected to run as network; every
  // other row is expected to run as a task.
  EXPECT_EQ(row->run, name == "cmd_fetch_synced_lyrics" ? app::Run::network : app::Run::task) << name;
  fakes::FakeShell shell;
  app::AppState state;
  app::Context context{shell, state};
  auto outcome = row->handler(Json::parse(args), name, context);
  return outcome ? "ok " + to_compact(*outcome) : "error " + outcome.error();
}

}  // namespace

TEST(LibraryCommands, RowsReadTheirArguments) {
  const std::string fixtures = std::string(VEVOZODID_SOURCE_DIR) + "/tests/fixtures/library";

  // A folder that does not exist scans to an empty list, not an error.
  EXPECT_EQ(run("cmd_scan_folder", R"({"folder":"/nonexistent/folder"})"), "ok []");
  // A missing required key is refused while the arguments are read, and the message names both the
  // key and the command.
  EXPECT_EQ(run("cmd_scan_folder", "{}"),
            "error invalid args `folder` for command `cmd_scan_folder`: command cmd_scan_folder missing required key folder");
  EXPECT_TRUE(run("cmd_read_metadata", R"({"path":")" + fixtures + R"(/no_tags.mp3"})").starts_with("ok {\"title\":null"));
  EXPECT_TRUE(run("cmd_read_metadata", R"({"path":")" + fixtures + R"(/sealed.wxk"})").starts_with("error unsupported"));
  // "12345" is not a path, so loading lyrics for it finds nothing and answers null rather than an
  // error.
  EXPECT_EQ(run("cmd_load_lyrics", R"({"trackPathOrId":"12345"})"), "ok null");
  EXPECT_EQ(run("cmd_save_lyrics_lrc", R"({"trackPath":"12345","lrc":"[00:01.00]x"})"),
            "error can only save lyrics next to a file");
  EXPECT_TRUE(run("cmd_save_lyrics_lrc", R"({"trackPath":"/x.mp3"})").starts_with("error invalid args `lrc`"));

  // The album may be null or left out; any other type is refused before the body runs.
  for (const char* album : {R"("album":null,)", ""}) {
    // With the album null or absent, the arguments are accepted. The call fails only at the
    // unreachable endpoint, so the error must not mention invalid args.
    const std::string r = run("cmd_fetch_synced_lyrics",
                              std::string(R"({"title":"t","artist":"a",)") + album + R"("durationSeconds":3})");
    EXPECT_TRUE(r.starts_with("error ") && r.find("invalid args") == std::string::npos) << r;
  }
  EXPECT_TRUE(run("cmd_fetch_synced_lyrics", R"({"title":"t","artist":"a","album":5,"durationSeconds":3})")
                  .starts_with("error invalid args `album` for command `cmd_fetch_synced_lyrics`"));
  EXPECT_TRUE(run("cmd_fetch_synced_lyrics", R"({"title":"t","artist":"a"})")
                  .starts_with("error invalid args `durationSeconds`"));
}

TEST(LibraryCommands, PathsHoldingANulByteAreRefusedBeforeAnyFileIsTouched) {
  // The process id keeps the folder apart from runs of the same test in other processes.
  const auto dir = std::filesystem::temp_directory_path() / ("vz-nul-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string victim = (dir / "victim.txt").string();
  ASSERT_TRUE(vz::testing::write_file(victim, "keep"));
  const std::string nul_path = Json(victim + std::string(1, '\0') + ".mp3").dump();  // "…victim.txt\u0000.mp3"
  const std::pair<const char*, std::string> calls[] = {
      {"cmd_save_lyrics_lrc", R"({"trackPath":)" + nul_path + R"(,"lrc":"[00:01.00]x"})"},
      {"cmd_load_lyrics", R"({"trackPathOrId":)" + nul_path + "}"},
      {"cmd_read_metadata", R"({"path":)" + nul_path + "}"},
      {"cmd_scan_folder", R"({"folder":)" + nul_path + "}"},
      {"cmd_play_file", R"({"path":)" + nul_path + "}"},
  };
  // Each of the five rows must end with the same refusal, so no row reaches the file system with
  // the path cut at the NUL.
  for (const auto& [name, args] : calls)
    EXPECT_TRUE(run(name, args).ends_with("invalid value: a string holding a NUL byte, expected a path")) << name;
  // The limit of 1 << 32 bytes is far above the four bytes written, so only the content is
  // checked.
  EXPECT_EQ(files::read_regular_file(victim, size_t{1} << 32).value(), "keep");
  // A path cut at the NUL reads "…/victim.txt", whose sidecar under the extension-replacing rule
  // would be "…/victim.lrc". Its absence shows the save never ran.
  EXPECT_FALSE(std::filesystem::exists(dir / "victim.lrc"));
  std::filesystem::remove_all(dir);
}

TEST(LibraryCommands, PickFolderAnswersPathNullOrChannelClosed) {
  static const app::CommandTable table = app::build_command_table(app::built_in_endpoints(), kNoDataFolder);
  const auto* row = table.find("cmd_pick_folder");
  ASSERT_NE(row, nullptr);
  fakes::FakeShell shell;
  // Four scripted replies, one per call: a chosen folder, an empty inner optional (nothing
  // chosen), an empty outer optional (the channel closed), and a path with the byte 0xFF that is
  // not UTF-8.
  shell.answers = {std::optional<std::string>("/home/u/Music"), std::optional<std::string>(std::nullopt),
                   std::nullopt, std::optional<std::string>("/m/\xFF")};
  app::AppState state;
  app::Context context{shell, state};
  auto call = [&] {
    auto outcome = row->handler(Json::object(), "cmd_pick_folder", context);
    return outcome ? to_compact(*outcome) : "error " + outcome.error();
  };
  EXPECT_EQ(call(), R"("/home/u/Music")");
  EXPECT_EQ(call(), "null");
  EXPECT_EQ(call(), "error channel closed");
  // The invalid byte 0xFF comes back as U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(call(), "\"/m/\xEF\xBF\xBD\"");
  ASSERT_EQ(shell.asked.size(), 4u);
  // Every call, including the one that met a closed channel, must have asked for a folder dialog.
  for (const auto& asked : shell.asked) EXPECT_EQ(asked.kind, shell::DialogRequest::Kind::folder);
}
