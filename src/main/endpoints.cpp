/*
 * Builds the Endpoints value from the kHosts table. built_in_endpoints copies each row's build
 * setting into its field, and apply_test_config overlays the test configuration's members onto a
 * copy. It checks keys at the top level first, checks each group the first time one of its rows is
 * reached, and checks each member's type as it is read. The copy replaces the caller's value only
 * after every check passes, so an error leaves it unchanged.
 */
#include "main/endpoints.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vz::app {

namespace {

using Result = std::expected<void, std::string>;

// One row per host: its field, its build setting, and where the test configuration names it
// ("group.member" for a member of a nested object). An origin is kept without a trailing "/", so
// paths can be appended to it; a URL is kept as given.
struct Host {
  // A pointer to member, so one loop can fill any field through out.*field.
  std::string Endpoints::*field;
  const char* built_in;
  std::string_view test_key;
  bool origin;
};

const Host kHosts[] = {
    {&Endpoints::service, VEVOZODID_SERVICE_ORIGIN, "service_origin", true},
    {&Endpoints::lyrics, VEVOZODID_LYRICS_ORIGIN, "lyrics_origin", true},
    {&Endpoints::explorer, VEVOZODID_EXPLORER_ORIGIN, "explorer_origin", true},
    {&Endpoints::rpc_amoy, VEVOZODID_RPC_AMOY, "rpc.amoy", false},
    {&Endpoints::rpc_polygon, VEVOZODID_RPC_POLYGON, "rpc.polygon", false},
    {&Endpoints::wexa_token, VEVOZODID_WEXA_TOKEN, "wexa_token", false},
};

// Only origins lose trailing slashes, every one of them: a value ending in "//" loses both.
std::string kept(const Host& host, std::string text) {
  if (host.origin)
    while (text.ends_with('/')) text.pop_back();
  return text;
}

// For example, "rpc.amoy" gives "rpc" and "service_origin" gives an empty view, meaning no group.
std::string_view group_of(std::string_view key) {
  const size_t dot = key.find('.');
  return dot == std::string_view::npos ? std::string_view{} : key.substr(0, dot);
}

// The members a test configuration may hold at one level: top-level keys and groups, or the
// members of one group.
constexpr std::string_view kAuthRequired = "auth_required";

// At the top level, a key is known if it equals a flat test_key or a group's name. Inside a group,
// the key must equal the part after "group.", as "amoy" in "rpc" does.
Result check_members(const Json& object, std::string_view group) {
  for (const auto& [key, value] : object.items()) {
    // auth_required is accepted only at the top level, not inside a group.
    if (group.empty() && key == kAuthRequired) continue;
    const bool known = std::ranges::any_of(kHosts, [&](const Host& host) {
      const std::string_view g = group_of(host.test_key);
      if (!group.empty()) return g == group && host.test_key.substr(g.size() + 1) == key;
      return g.empty() ? host.test_key == key : g == key;
    });
    if (!known) {
      const std::string where = group.empty() ? "" : std::string(group) + ".";
      return std::unexpected("test config: unknown member \"" + where + key + "\"");
    }
  }
  return {};
}

}  // namespace

Endpoints built_in_endpoints() {
  Endpoints out;
  for (const Host& host : kHosts) out.*host.field = kept(host, host.built_in);
  return out;
}

std::expected<void, std::string> apply_test_config(Endpoints& endpoints, const Json& members) {
  if (Result known = check_members(members, {}); !known) return known;
  Endpoints out = endpoints;
  std::vector<std::string_view> checked_groups;
  for (const Host& host : kHosts) {
    const std::string_view group = group_of(host.test_key);
    const Json* scope = &members;
    std::string_view key = host.test_key;
    if (!group.empty()) {
      const auto it = members.find(group);
      // A missing or null group, like a missing or null member below, keeps the value already in
      // the field.
      if (it == members.end() || it->is_null()) continue;
      if (!it->is_object()) return std::unexpected("test config: \"" + std::string(group) + "\" must be an object");
      // Both rpc rows share the group "rpc", so its members are checked once, not once per row.
      if (std::ranges::find(checked_groups, group) == checked_groups.end()) {
        if (Result known = check_members(*it, group); !known) return known;
        checked_groups.push_back(group);
      }
      scope = &*it;
      key = key.substr(group.size() + 1);
    }
    const auto it = scope->find(key);
    if (it == scope->end() || it->is_null()) continue;
    if (!it->is_string()) return std::unexpected("test config: \"" + std::string(host.test_key) + "\" must be a string");
    out.*host.field = kept(host, it->get<std::string>());
  }
  // auth_required is read after the hosts, and only a boolean is taken.
  if (const auto it = members.find(kAuthRequired); it != members.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected("test config: \"auth_required\" must be true or false");
    out.auth_required = it->get<bool>();
  }
  endpoints = std::move(out);
  return {};
}

}  // namespace vz::app
