/*
 * Turns the test config's JSON text into scripted dialog answers plus the untouched other members,
 * after reading the file with a size cap. Any malformed input yields an error string and no
 * config.
 */
#include "shell/test_config.hpp"

#include "common/files.hpp"

namespace vz::shell {

namespace {

// A handful of addresses and scripted answers.
constexpr size_t kMaxTestConfigBytes = size_t{1} << 20;

}  // namespace

std::expected<TestConfig, std::string> parse_test_config(std::string_view text) {
  // Parsing without exceptions gives a discarded value on bad text, which then fails the object
  // check below.
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::unexpected("test config: not a JSON object");
  TestConfig config;
  for (const auto& [key, value] : root.items())
    if (key != "dialogs") config.others[key] = value;
  // A missing or null "dialogs" leaves the list empty.
  if (const auto dialogs = root.find("dialogs"); dialogs != root.end() && !dialogs->is_null()) {
    if (!dialogs->is_array()) return std::unexpected("test config: \"dialogs\" must be a list");
    for (size_t i = 0; i < dialogs->size(); ++i) {
      const Json& answer = (*dialogs)[i];
      if (answer.is_string()) {
        config.dialogs.push_back({DialogAnswer::Kind::path, answer.get<std::string>()});
      } else if (answer.is_null()) {
        config.dialogs.push_back({DialogAnswer::Kind::cancel, {}});
      } else if (answer.is_object() && answer.size() == 1 && answer.contains("drop") && answer["drop"] == Json(true)) {
        config.dialogs.push_back({DialogAnswer::Kind::drop, {}});
      } else {
        return std::unexpected("test config: dialogs[" + std::to_string(i) +
                               "] must be a path, null or {\"drop\": true}");
      }
    }
  }
  return config;
}

std::expected<TestConfig, std::string> load_test_config(const std::filesystem::path& file) {
  auto text = files::read_regular_file(file, kMaxTestConfigBytes);
  if (!text) return std::unexpected("test config " + file.string() + ": " + text.error());
  return parse_test_config(*text);
}

}  // namespace vz::shell
