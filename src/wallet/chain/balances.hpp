#pragma once
// What the chain commands copy of the wallet state on its strand before their first request, and
// the balances of the active wallet on the active network.
#include <expected>
#include <optional>
#include <string>

#include "common/record.hpp"
#include "wallet/chain/rpc.hpp"
#include "wallet/vault/networks.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

struct AccountCopy {
  std::string address;  // as the registry stores it (EIP-55)
  Network network;
};

// The stored address of the first wallet whose id is the active id; "NO_ACTIVE_WALLET" otherwise.
std::expected<std::string, std::string> active_wallet_address(const WalletState& state);

// The idle lock check, the active wallet's address, the activity refresh and the network record.
// A vault the check locks still answers: the address needs no key.
std::expected<AccountCopy, std::string> copy_active_account(WalletState& state, const NetworkSettings& settings);

struct Balances {
  std::string network;
  std::string native_symbol;
  std::string native;
  std::optional<std::string> wexa;
};
VZ_RECORD(Balances, network, native_symbol, native, wexa)

// The native balance (its failure is the answer) and, on a network with the token, the token
// balance (null when it cannot be read) with its decimals (18 when they cannot be read).
std::expected<Balances, std::string> read_balances(const AccountCopy& account, const Limits& limits = {});

}  // namespace vz::wallet
