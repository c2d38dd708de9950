#pragma once
// The two built-in networks. Their RPC endpoints and the test network's token address are build
// settings (the test build may point them elsewhere), handed in as NetworkSettings.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/record.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

struct Network {
  std::string key;
  std::string name;
  uint64_t chain_id;
  std::string rpc;
  std::string explorer;
  std::string native_symbol;
  std::optional<std::string> wexa_token;
  bool testnet;
};
VZ_RECORD(Network, key, name, chain_id, rpc, explorer, native_symbol, wexa_token, testnet)

struct NetworkSettings {
  std::string rpc_amoy;
  std::string rpc_polygon;
  std::string wexa_token;
};

// "amoy" then "polygon".
std::vector<Network> builtin_networks(const NetworkSettings& settings);

// The registry's active network, or "amoy" when it names none; never fails.
Network active_network(const Registry& registry, const NetworkSettings& settings);

// Makes the network of `key` active and saves; "NO_SUCH_NETWORK" for a key no network has.
std::expected<void, std::string> set_network(WalletState& state, const std::string& key);

}  // namespace vz::wallet
