#pragma once
// Changes to the registry that create no wallet: the active wallet, names, removal, the explorer
// key and the auto-lock period. Each changes the state first and saves the whole registry last;
// a failed save is the answer and the change stays for the next save.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "common/secret.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

std::expected<void, std::string> set_active_wallet(WalletState& state, const std::string& id);
std::expected<void, std::string> rename_wallet(WalletState& state, const std::string& id, std::string_view name);
// Drops the wallet and its key and saves the registry; the keystore file is deleted once a saved
// registry no longer names the wallet (save_registry). An unknown id is no error. A failed save is
// the answer and leaves the keystore waiting for the next save that succeeds; a failed deletion
// after a save is the answer too, and the keystore waits again.
std::expected<void, std::string> remove_wallet(WalletState& state, const std::string& id);

// A key that is blank once trimmed clears it.
std::expected<void, std::string> set_explorer_key(WalletState& state, const SecretBytes& key);
std::expected<void, std::string> set_auto_lock(WalletState& state, uint64_t minutes);

}  // namespace vz::wallet
