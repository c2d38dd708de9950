/*
 * Lists the two fixed networks, resolves the registry's active one and switches it.
 */
#include "wallet/vault/networks.hpp"

#include "common/error_codes.hpp"

#include <algorithm>

namespace vz::wallet {

namespace {
// set_network accepts only these keys, which match the keys builtin_networks returns.
constexpr const char* kKeys[] = {"amoy", "polygon"};
}

std::vector<Network> builtin_networks(const NetworkSettings& s) {
  return {
      {"amoy", "Polygon Amoy", 80002, s.rpc_amoy, "https://amoy.polygonscan.com", "POL", s.wexa_token, true},
      {"polygon", "Polygon", 137, s.rpc_polygon, "https://polygonscan.com", "POL", std::nullopt, false},
  };
}

Network active_network(const Registry& registry, const NetworkSettings& settings) {
  auto networks = builtin_networks(settings);
  auto it = std::ranges::find(networks, registry.active_network, &Network::key);
  // An unknown or empty stored key falls back to amoy, which the list always holds, so the
  // dereference below always has an element.
  if (it == networks.end()) it = std::ranges::find(networks, std::string("amoy"), &Network::key);
  return *it;
}

std::expected<void, std::string> set_network(WalletState& state, const std::string& key) {
  if (std::ranges::find(kKeys, key) == std::end(kKeys)) return std::unexpected(error_code::kNoSuchNetwork);
  if (auto changed = change_registry(state, [&](Registry& r) { r.active_network = key; }); !changed) return changed;
  return save_registry(state);
}

}  // namespace vz::wallet
