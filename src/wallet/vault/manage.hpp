#pragma once
// Changes to the registry that create no wallet: the active wallet, names, removal, the explorer
// key and the auto-lock period. Each changes the state first and saves the whole registry last;
// a failed save is the answer and the change stays for the next save.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/secret.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

std::expected<void, std::string> set_active_wallet(WalletState& state, const std::string& id);
std::expected<void, std::string> rename_wallet(WalletState& state, const std::string& id, std::string_view name);
// Deletes the keystore file, drops the wallet and its key; an unknown id is no error.
std::expected<void, std::string> remove_wallet(WalletState& state, const std::string& id);
// A key that is blank once trimmed clears it.
std::expected<void, std::string> set_explorer_key(WalletState& state, const SecretBytes& key);
std::expected<void, std::string> set_auto_lock(WalletState& state, uint64_t minutes);

}  // namespace vz::wallet
