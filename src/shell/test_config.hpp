#pragma once
// The test build's `--test-config FILE`: one JSON object, every member optional. The shell reads
// its own member, "dialogs", the scripted answers of the dialogs; the other members (where the
// outside hosts are) are handed on to start-up untouched.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace vz::shell {

struct DialogAnswer {
  enum class Kind { path, cancel, drop };
  Kind kind = Kind::cancel;
  std::string path;  // for Kind::path
};

struct TestConfig {
  std::vector<DialogAnswer> dialogs;  // handed out in order, one per dialog shown
  Json others = Json::object();       // every other member, in file order
};

std::expected<TestConfig, std::string> parse_test_config(std::string_view text);
std::expected<TestConfig, std::string> load_test_config(const std::filesystem::path& file);

}  // namespace vz::shell
