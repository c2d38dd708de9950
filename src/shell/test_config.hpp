#pragma once
// The test build's `--test-config FILE`: one JSON object, every member optional, that points the
// outside hosts at loopback fakes and scripts the answers of the dialogs.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::shell {

struct DialogAnswer {
  enum class Kind { path, cancel, drop };
  Kind kind = Kind::cancel;
  std::string path;  // for Kind::path
};

struct TestConfig {
  std::optional<std::string> service_origin;
  std::optional<std::string> lyrics_origin;
  std::optional<std::string> explorer_origin;
  std::optional<std::string> rpc_amoy;
  std::optional<std::string> rpc_polygon;
  std::optional<std::string> wexa_token;
  std::vector<DialogAnswer> dialogs;  // handed out in order, one per dialog shown
};

std::expected<TestConfig, std::string> parse_test_config(std::string_view text);
std::expected<TestConfig, std::string> load_test_config(const std::filesystem::path& file);

}  // namespace vz::shell
