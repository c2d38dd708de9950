#pragma once
// The bodies of the wallet commands. Each that takes WalletState& runs on the wallet strand, its
// file work and key derivations included.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/secret.hpp"
#include "wallet/lock.hpp"
#include "wallet/manage.hpp"
#include "wallet/networks.hpp"
#include "wallet/state.hpp"

namespace vz::wallet {

inline WalletStatus cmd_wallet_status(WalletState& state) {
  auto_lock_check(state);
  return wallet_status(state);
}

inline std::expected<WalletStatus, std::string> cmd_wallet_unlock(WalletState& state, const SecretBytes& password) {
  if (auto unlocked = unlock_vault(state, password.span()); !unlocked) return std::unexpected(unlocked.error());
  return wallet_status(state);
}

inline void cmd_wallet_lock(WalletState& state) { lock_vault(state); }

inline std::vector<Network> cmd_wallet_networks(const NetworkSettings& settings) { return builtin_networks(settings); }

}  // namespace vz::wallet
