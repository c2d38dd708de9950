#include "shell/dialogs.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <set>

#include "shell/app_handle.hpp"
#include "shell/resources.hpp"

namespace vz::shell {
namespace {

TEST(Dialogs, FilterPatternsIgnoreLetterCase) {
  EXPECT_EQ(case_insensitive_glob("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(case_insensitive_glob("zovezada"), "*.[zZ][oO][vV][eE][zZ][aA][dD][aA]");
  const std::string wav = case_insensitive_glob("wav");
  for (const char* name : {"a.wav", "B.WAV", "c.Wav"}) EXPECT_EQ(fnmatch(wav.c_str(), name, 0), 0) << name;
  for (const char* name : {"a.wave", "wav", "a.mp3"}) EXPECT_NE(fnmatch(wav.c_str(), name, 0), 0) << name;
  // Pattern characters in an extension match only themselves.
  EXPECT_NE(fnmatch(case_insensitive_glob("*").c_str(), "a.mp3", 0), 0);
}

// Without a shell, a dialog's channel is closed, which the commands answer as "channel closed".
TEST(Dialogs, NoDialogServiceClosesTheChannel) {
  struct NoShell : AppHandle {
    void run_on_main(Task fn) override { fn(); }
    void emit_all(std::string_view) override {}
  } app;
  auto answer = ask_dialog(app, {.kind = DialogRequest::Kind::folder});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "channel closed");
}

// The test build's answers go out in order, each to one dialog; with none left, dialogs cancel.
TEST(Dialogs, ScriptedAnswersInOrder) {
  using Kind = DialogAnswer::Kind;
  std::vector<DialogAnswer> answers{{Kind::path, "/music/a.mp3"}, {Kind::drop, ""}, {Kind::cancel, ""}};
  auto next = [&] {
    auto [sender, receiver] = DialogChannel::make();
    answer_scripted(answers, std::move(sender));
    return receiver.wait();
  };
  using Answer = std::optional<std::optional<std::string>>;
  EXPECT_EQ(next(), Answer("/music/a.mp3"));
  EXPECT_EQ(next(), std::nullopt);                       // dropped: the channel closes
  EXPECT_EQ(next(), Answer(std::optional<std::string>()));  // cancelled
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(next(), Answer(std::optional<std::string>()));  // none left
}

TEST(Resources, InstalledThenBesideTheProgramThenTheSourceTree) {
  const std::filesystem::path exe = "/opt/vz/bin/vevozodid";
  auto resolve = [&](std::set<std::string> dirs) {
    return resolve_resource_dir(exe, "/src/vz", [&](const std::filesystem::path& p) { return dirs.contains(p); });
  };
  EXPECT_EQ(resolve({"/opt/vz/share/vevozodid/resources", "/opt/vz/bin/resources", "/src/vz/resources"}),
            std::filesystem::path("/opt/vz/share/vevozodid"));
  EXPECT_EQ(resolve({"/opt/vz/bin/resources", "/src/vz/resources"}), std::filesystem::path("/opt/vz/bin"));
  EXPECT_EQ(resolve({"/src/vz/resources"}), std::filesystem::path("/src/vz"));
  EXPECT_EQ(resolve({}).error(), "resource folder not found");
}

}  // namespace
}  // namespace vz::shell
