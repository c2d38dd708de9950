#include "main/endpoints.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vz::app {

namespace {

using Result = std::expected<void, std::string>;

// An origin is kept without a trailing "/", so paths can be appended to it.
std::string origin(std::string text) {
  while (text.ends_with('/')) text.pop_back();
  return text;
}

Result read_text(const Json& object, const char* key, std::string& out, const std::string& where = {}) {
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

Endpoints built_in_endpoints() {
  return {
      .service = origin(VEVOZODID_SERVICE_ORIGIN),
      .lyrics = origin(VEVOZODID_LYRICS_ORIGIN),
      .explorer = origin(VEVOZODID_EXPLORER_ORIGIN),
      .rpc_amoy = VEVOZODID_RPC_AMOY,
      .rpc_polygon = VEVOZODID_RPC_POLYGON,
      .wexa_token = VEVOZODID_WEXA_TOKEN,
  };
}

std::expected<void, std::string> apply_test_config(Endpoints& endpoints, const Json& members) {
  Endpoints out = endpoints;
  Result step = check_members(members, {"service_origin", "lyrics_origin", "explorer_origin", "rpc", "wexa_token"}, "");
  if (step) step = read_text(members, "service_origin", out.service);
  if (step) step = read_text(members, "lyrics_origin", out.lyrics);
  if (step) step = read_text(members, "explorer_origin", out.explorer);
  if (step) step = read_text(members, "wexa_token", out.wexa_token);
  if (!step) return step;
  if (const auto rpc = members.find("rpc"); rpc != members.end() && !rpc->is_null()) {
    if (!rpc->is_object()) return std::unexpected("test config: \"rpc\" must be an object");
    step = check_members(*rpc, {"amoy", "polygon"}, "rpc.");
    if (step) step = read_text(*rpc, "amoy", out.rpc_amoy, "rpc.");
    if (step) step = read_text(*rpc, "polygon", out.rpc_polygon, "rpc.");
    if (!step) return step;
  }
  out.service = origin(std::move(out.service));
  out.lyrics = origin(std::move(out.lyrics));
  out.explorer = origin(std::move(out.explorer));
  endpoints = std::move(out);
  return {};
}

}  // namespace vz::app
