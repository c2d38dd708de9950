// How answers are written, and the two commands the shell answers itself.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

#include "common/log.hpp"
#include "common/record.hpp"
#include "../common/log_capture.hpp"
#include "fixture.hpp"
#include "main/app_info.hpp"
#include "shell/builder.hpp"

namespace vz::app {
namespace {

// zeta is declared before alpha so the expected text shows that record keys follow declaration
// order, not alphabetical order.
struct Inner {
  int zeta;
  std::string alpha;
};
VZ_RECORD(Inner, zeta, alpha)

struct Outer {
  std::string name;
  double seconds;
  float gain;
  std::optional<std::string> artwork;
  std::optional<std::int64_t> expires_at;
  std::vector<Inner> items;
  bool active;
};
// VZ_RECORD names every Outer field in declaration order; the expected strings below depend on
// exactly this key order.
VZ_RECORD(Outer, name, seconds, gain, artwork, expires_at, items, active)

TEST(Answers, RecordsFollowTheirDeclarationCompactly) {
  // Each field covers one rule: NaN and negative infinity both come out as null, a 64-bit integer
  // stays an integer, and the items vector keeps its element order and nests records as objects.
  const Outer value{
      .name = "b\xFFz",  // invalid UTF-8 becomes U+FFFD
      .seconds = std::numeric_limits<double>::quiet_NaN(),
      .gain = -std::numeric_limits<float>::infinity(),
      .artwork = std::nullopt,
      .expires_at = 1700000000,
      .items = {{2, "x"}, {1, "a"}},
      .active = true,
  };
  EXPECT_EQ(to_compact(Json(value)),
            "{\"name\":\"b\xEF\xBF\xBDz\",\"seconds\":null,\"gain\":null,\"artwork\":null,\"expires_at\":1700000000,"
            "\"items\":[{\"zeta\":2,\"alpha\":\"x\"},{\"zeta\":1,\"alpha\":\"a\"}],\"active\":true}");
  // Fields left out of the designated initializer are value-initialized, so the answer shows an
  // empty name, a null expires_at, empty items and false; a whole float such as 2.0f keeps its
  // ".0".
  EXPECT_EQ(to_compact(Json(Outer{.seconds = 1.5, .gain = 2.0f, .artwork = "data:x"})),
            R"({"name":"","seconds":1.5,"gain":2.0,"artwork":"data:x","expires_at":null,"items":[],"active":false})");
}

using RealTable = testing::RealTableTest;

// cmd_app_info ignores its argument object. The expected text pins the key order and builds the
// shell version and build profile from the same sources the program reads.
TEST_F(RealTable, AppInfoAndAuthRequired) {
  const auto info = testing::call(dispatcher, app, "cmd_app_info", Json{{"ignored", 1}});
  ASSERT_TRUE(info.ok);
  const std::string profile = VEVOZODID_TEST_BUILD_PROFILE;
  EXPECT_EQ(info.text(), "{\"app_version\":\"0.1.0\",\"shell_version\":\"" + shell::web_view_version() +
                             "\",\"platform\":\"linux\",\"arch\":\"x86_64\",\"build_profile\":\"" + profile + "\"}");
  // Without this check, the equality above could pass with an empty shell version on both sides.
  EXPECT_FALSE(shell::web_view_version().empty());

  const auto auth = testing::call(dispatcher, app, "cmd_auth_required", Json::object());
  ASSERT_TRUE(auth.ok);
  // The answer is the JSON literal false, not a quoted string.
  EXPECT_EQ(auth.text(), "false");
}

// A trace-level capture sees every line. The three calls cover a command that ignores its
// arguments, a wallet command given a password, and a call whose arguments are an array instead of
// an object.
TEST_F(RealTable, NamesAndArgumentsNeverReachTheLog) {
  vz::testing::LogCapture capture("trace");
  testing::call(dispatcher, app, "cmd_app_info", Json{{"password", "hunter2"}});
  testing::call(dispatcher, app, "cmd_wallet_unlock", Json{{"password", "hunter2"}});
  testing::call(dispatcher, app, "cmd_auth_required", Json::array({"hunter2"}));
  // Joining the runtime lets the queued bodies finish, so anything they log is written before the
  // capture is read.
  runtime.join();
  log::target(log::kApp)->info("control line");  // the capture itself works
  // Both targets are flushed; lines still buffered would otherwise be missing from the captured
  // text.
  for (auto& logger : {log::target(log::kApp), log::target(log::kAudio)}) logger->flush();
  const std::string lines = capture.text();
  EXPECT_NE(lines.find("control line"), std::string::npos);
  EXPECT_EQ(lines.find("hunter2"), std::string::npos) << lines;
  // Command names, recognised by their cmd_ prefix, must not be logged either.
  EXPECT_EQ(lines.find("cmd_"), std::string::npos) << lines;
}

// Reads the whole file into one string. A file that cannot be opened gives an empty string, and
// the search below then finds no interface.
std::string source_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The names of the front end's `Commands` interface: its members at the first indentation.
std::set<std::string> front_end_command_names() {
  const std::string source = source_text(std::string(VEVOZODID_SOURCE_DIR) + "/ui/src/bridge/index.ts");
  const size_t begin = source.find("export interface Commands {");
  // The interface ends at the first closing brace that starts a line, so braces of nested types,
  // which are indented, do not end it early.
  const size_t end = source.find("\n}", begin);
  EXPECT_NE(begin, std::string::npos) << "no Commands interface";
  if (begin == std::string::npos || end == std::string::npos) return {};
  // The body begins at the export line itself, so the first member is preceded by the newline the
  // pattern needs.
  const std::string body = source.substr(begin, end - begin);
  std::set<std::string> names;
  // The pattern takes exactly two spaces after a newline, so deeper members of nested types are
  // skipped, and it allows ? before the colon. For example, "\n  cmd_pause?: ..." yields
  // cmd_pause.
  const std::regex member(R"(\n  ([A-Za-z_][A-Za-z0-9_]*)\??:)");
  for (std::sregex_iterator it(body.begin(), body.end(), member), last; it != last; ++it) names.insert((*it)[1]);
  return names;
}

// Every command name the register functions (src/main/commands_<folder>.cpp) spell out.
std::set<std::string> registered_command_names() {
  std::set<std::string> names;
  // Any quoted lowercase name starting with cmd_ counts, wherever it appears in the file.
  const std::regex name(R"re("(cmd_[a-z0-9_]+)")re");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VEVOZODID_SOURCE_DIR) + "/src/main")) {
    const std::string file = entry.path().filename().string();
    // Only commands_*.cpp files are read. Listing order does not matter because the names go into
    // a set.
    if (!file.starts_with("commands_") || !file.ends_with(".cpp")) continue;
    const std::string source = source_text(entry.path());
    for (std::sregex_iterator it(source.begin(), source.end(), name), last; it != last; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST_F(RealTable, FrontEndCommandsAreTheTablesNames) {
  const std::set<std::string> registered = registered_command_names();
  const std::set<std::string> front_end = front_end_command_names();
  EXPECT_FALSE(front_end.empty());
  // The table answers every name on both lists, so the source lists are the table's rows.
  for (const auto* names : {&registered, &front_end})
    for (const std::string& name : *names) EXPECT_NE(table.find(name), nullptr) << name << " has no row";
  std::vector<std::string> only_table, only_front_end;
  // set_difference needs sorted ranges, which std::set provides. The two differences are kept
  // apart so a failure tells which side lacks a name.
  std::ranges::set_difference(registered, front_end, std::back_inserter(only_table));
  std::ranges::set_difference(front_end, registered, std::back_inserter(only_front_end));
  EXPECT_EQ(only_table, std::vector<std::string>{}) << "rows the front end does not declare";
  EXPECT_EQ(only_front_end, std::vector<std::string>{}) << "front-end commands without a row";
}

}  // namespace
}  // namespace vz::app
