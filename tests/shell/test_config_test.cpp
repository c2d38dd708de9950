/*
 * Checks the test-only configuration and the command-line handling around it. parse_test_config
 * reads a JSON object, turns its "dialogs" list into scripted dialog answers and keeps every other
 * key as it stands in others. load_test_config reads a file by path. parse_command_line loads that
 * file for --test-config, in either the separate or the joined form. information_request answers
 * --help and --version from the arguments alone.
 */
#include "shell/test_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/build_info.hpp"
#include "shell/options.hpp"

namespace vz::shell {
namespace {

TEST(TestConfig, ReadsTheDialogsAndHandsOnTheRest) {
  auto config = parse_test_config(R"({
    "service_origin": "http://127.0.0.1:1001", "rpc": {"amoy": "http://127.0.0.1:1004/"},
    "dialogs": ["/tmp/a folder", null, {"drop": true}]
  })");
  ASSERT_TRUE(config) << config.error();
  // A string becomes a path answer, null a cancel and {"drop": true} a drop, kept in list order.
  ASSERT_EQ(config->dialogs.size(), 3u);
  EXPECT_EQ(config->dialogs[0].kind, DialogAnswer::Kind::path);
  EXPECT_EQ(config->dialogs[0].path, "/tmp/a folder");
  EXPECT_EQ(config->dialogs[1].kind, DialogAnswer::Kind::cancel);
  EXPECT_EQ(config->dialogs[2].kind, DialogAnswer::Kind::drop);
  // Only "dialogs" is taken out; the other keys, nested objects included, come back compact in the
  // order they were written.
  EXPECT_EQ(to_compact(config->others), R"({"service_origin":"http://127.0.0.1:1001","rpc":{"amoy":"http://127.0.0.1:1004/"}})");

  // An empty object is valid and yields no dialogs and no other keys.
  auto empty = parse_test_config("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->dialogs.empty());
  EXPECT_TRUE(empty->others.empty());
}

TEST(TestConfig, RefusesDialogsItCannotUse) {
  // Anything that is not an object, including text that fails to parse, gets one message. A bad
  // list entry is named by its index: the 3 in the last row is dialogs[1].
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "test config: not a JSON object"},
      {"{", "test config: not a JSON object"},
      {R"({"dialogs": {}})", "test config: \"dialogs\" must be a list"},
      {R"({"dialogs": [{"drop": false}]})", "test config: dialogs[0] must be a path, null or {\"drop\": true}"},
      {R"({"dialogs": ["/a", 3]})", "test config: dialogs[1] must be a path, null or {\"drop\": true}"},
  };
  for (const auto& [text, error] : cases) {
    auto config = parse_test_config(text);
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), error) << text;
  }
}

TEST(TestConfig, AFifoOrADeviceIsRefusedAtOnce) {
  const auto dir = std::filesystem::temp_directory_path() / ("vz-test-config-odd-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A FIFO with no writer, or /dev/zero reached through a symlink, would block or never end if
  // read. The test therefore expects the refusal to come from the file type, with the symlink
  // followed.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
  for (const char* name : {"fifo.json", "zero.json"}) {
    auto config = load_test_config(dir / name);
    ASSERT_FALSE(config) << name;
    EXPECT_EQ(config.error(), "test config " + (dir / name).string() + ": not a regular file");
  }
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, TestBuildFlags) {
  const auto file = std::filesystem::temp_directory_path() / "vz-shell-test-config.json";
  std::ofstream(file) << R"({"dialogs": ["/x"]})";
  // The config is loaded while the arguments are parsed, so its dialog list is already in the
  // options.
  const std::vector<std::string> args{"--automation", "--test-config", file.string()};
  auto options = parse_command_line(args);
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->automation);
  ASSERT_TRUE(options->test_config);
  EXPECT_EQ(options->test_config->dialogs.at(0).path, "/x");

  // The joined --test-config=FILE form is accepted too, and it leaves automation off.
  const std::vector<std::string> joined{"--test-config=" + file.string()};
  auto other = parse_command_line(joined);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->automation);
  EXPECT_TRUE(other->test_config);
  std::filesystem::remove(file);

  // A missing value or an unreadable file is a parse error. --test-fail-audio-engine is accepted
  // without setting either field checked here.
  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"--test-config"}));
  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"--test-config", "/nonexistent/x.json"}));
  auto others = parse_command_line(std::vector<std::string>{"--test-fail-audio-engine"});
  ASSERT_TRUE(others);
  EXPECT_FALSE(others->automation || others->test_config);
}

// Help and version are answered from the arguments alone, wherever they stand before "--".
TEST(CommandLine, HelpAndVersionAreAnsweredBeforeAnyStart) {
  using Args = std::vector<std::string>;
  // The version answer is the product name, a space, the version and a newline, all taken from
  // build_info.
  const std::string version = std::string(build_info::kProductName) + " " + std::string(build_info::kVersion) + "\n";
  struct Case {
    Args args;
    std::optional<std::string> starts;  // the answer's first line, or none for a start
  };
  // -h before --version gives the help text. After -- nothing counts as an option. Near misses
  // such as --helpme or -v give no answer, so the program would start.
  for (const Case& c : {Case{{"--version"}, version}, Case{{"--automation", "--version"}, version},
                        Case{{"--help"}, "Usage:\n  vevozodid [OPTION"}, Case{{"-h", "--version"}, "Usage:"},
                        Case{{}, std::nullopt}, Case{{"--", "--help"}, std::nullopt},
                        Case{{"--helpme", "-v"}, std::nullopt}}) {
    const auto answer = information_request("vevozodid", c.args);
    ASSERT_EQ(answer.has_value(), c.starts.has_value()) << ::testing::PrintToString(c.args);
    if (answer) {
      EXPECT_TRUE(answer->starts_with(*c.starts)) << *answer;
    }
  }
  // The help text must name each listed option and contain the words standard error.
  const std::string help = *information_request("vevozodid", Args{"--help"});
  for (const char* option : {"--version", "--help", "--automation", "--test-config FILE", "standard error"})
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
}

}  // namespace
}  // namespace vz::shell
