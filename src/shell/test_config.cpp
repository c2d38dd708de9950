#include "shell/test_config.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/json.hpp"

namespace vz::shell {

namespace {

using Result = std::expected<void, std::string>;

Result read_text(const Json& object, const char* key, std::optional<std::string>& out,
                 const std::string& where = {}) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) return std::unexpected("test config: \"" + where + key + "\" must be a string");
  out = it->get<std::string>();
  return {};
}

Result check_members(const Json& object, std::initializer_list<std::string_view> known, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(known, key) == known.end())
      return std::unexpected("test config: unknown member \"" + where + key + "\"");
  }
  return {};
}

}  // namespace

std::expected<TestConfig, std::string> parse_test_config(std::string_view text) {
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::unexpected("test config: not a JSON object");
  TestConfig config;
  Result step = check_members(
      root, {"service_origin", "lyrics_origin", "explorer_origin", "rpc", "wexa_token", "dialogs"}, "");
  if (step) step = read_text(root, "service_origin", config.service_origin);
  if (step) step = read_text(root, "lyrics_origin", config.lyrics_origin);
  if (step) step = read_text(root, "explorer_origin", config.explorer_origin);
  if (step) step = read_text(root, "wexa_token", config.wexa_token);
  if (!step) return std::unexpected(step.error());

  if (const auto rpc = root.find("rpc"); rpc != root.end() && !rpc->is_null()) {
    if (!rpc->is_object()) return std::unexpected("test config: \"rpc\" must be an object");
    step = check_members(*rpc, {"amoy", "polygon"}, "rpc.");
    if (step) step = read_text(*rpc, "amoy", config.rpc_amoy, "rpc.");
    if (step) step = read_text(*rpc, "polygon", config.rpc_polygon, "rpc.");
    if (!step) return std::unexpected(step.error());
  }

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
  auto text = files::read_file(file);
  if (!text) return std::unexpected("test config " + file.string() + ": " + text.error());
  return parse_test_config(*text);
}

}  // namespace vz::shell
