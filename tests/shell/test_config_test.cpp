#include "shell/test_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/options.hpp"

namespace vz::shell {
namespace {

TEST(TestConfig, ReadsEveryMember) {
  auto config = parse_test_config(R"({
    "service_origin": "http://127.0.0.1:1001", "lyrics_origin": "http://127.0.0.1:1002",
    "explorer_origin": "http://127.0.0.1:1003",
    "rpc": {"amoy": "http://127.0.0.1:1004/", "polygon": "http://127.0.0.1:1005/"},
    "wexa_token": "0x0000000000000000000000000000000000000001",
    "dialogs": ["/tmp/a folder", null, {"drop": true}]
  })");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->service_origin, "http://127.0.0.1:1001");
  EXPECT_EQ(config->lyrics_origin, "http://127.0.0.1:1002");
  EXPECT_EQ(config->explorer_origin, "http://127.0.0.1:1003");
  EXPECT_EQ(config->rpc_amoy, "http://127.0.0.1:1004/");
  EXPECT_EQ(config->rpc_polygon, "http://127.0.0.1:1005/");
  EXPECT_EQ(config->wexa_token, "0x0000000000000000000000000000000000000001");
  ASSERT_EQ(config->dialogs.size(), 3u);
  EXPECT_EQ(config->dialogs[0].kind, DialogAnswer::Kind::path);
  EXPECT_EQ(config->dialogs[0].path, "/tmp/a folder");
  EXPECT_EQ(config->dialogs[1].kind, DialogAnswer::Kind::cancel);
  EXPECT_EQ(config->dialogs[2].kind, DialogAnswer::Kind::drop);
}

TEST(TestConfig, EveryMemberIsOptional) {
  auto config = parse_test_config("{}");
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->service_origin || config->rpc_amoy || config->wexa_token);
  EXPECT_TRUE(config->dialogs.empty());
}

TEST(TestConfig, RefusesWhatItCannotUse) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "test config: not a JSON object"},
      {"{", "test config: not a JSON object"},
      {R"({"service_origin": 5})", "test config: \"service_origin\" must be a string"},
      {R"({"rpc": "x"})", "test config: \"rpc\" must be an object"},
      {R"({"rpc": {"amoy": 1}})", "test config: \"rpc.amoy\" must be a string"},
      {R"({"rpc": {"mainnet": "x"}})", "test config: unknown member \"rpc.mainnet\""},
      {R"({"dialog": []})", "test config: unknown member \"dialog\""},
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

TEST(CommandLine, TestBuildFlags) {
  const auto file = std::filesystem::temp_directory_path() / "vz-shell-test-config.json";
  std::ofstream(file) << R"({"dialogs": ["/x"]})";
  const std::vector<std::string> args{"--automation", "--test-config", file.string()};
  auto options = parse_command_line(args);
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->automation);
  ASSERT_TRUE(options->test_config);
  EXPECT_EQ(options->test_config->dialogs.at(0).path, "/x");

  const std::vector<std::string> joined{"--test-config=" + file.string()};
  auto other = parse_command_line(joined);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->automation);
  EXPECT_TRUE(other->test_config);
  std::filesystem::remove(file);

  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"--test-config"}));
  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"--test-config", "/nonexistent/x.json"}));
  auto others = parse_command_line(std::vector<std::string>{"--test-fail-audio-engine"});
  ASSERT_TRUE(others);
  EXPECT_FALSE(others->automation || others->test_config);
}

}  // namespace
}  // namespace vz::shell
