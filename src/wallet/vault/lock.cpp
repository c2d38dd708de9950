#include "wallet/vault/lock.hpp"

#include <limits>

#include "common/error_codes.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "wallet/crypto/keystore.hpp"

namespace vz::wallet {

bool key_is_wallets(const UnlockedKey& key, const WalletMeta& wallet) {
  return text::ascii_lower(key.address()) == text::ascii_lower(wallet.address);
}

std::expected<void, std::string> unlock_vault(WalletState& state, std::span<const uint8_t> password) {
  if (state.registry.wallets.empty()) return std::unexpected(error_code::kNoWallet);
  // Keys opened so far; on failure they are dropped, each zeroed by its owner.
  std::map<std::string, std::unique_ptr<UnlockedKey>> opened;
  std::string failure = error_code::kWrongPassword;
  for (const WalletMeta& wallet : state.registry.wallets) {
    std::optional<SecretBytes> secret;
    // An id that names no file is a keystore that cannot be found.
    if (names_keystore_file(wallet.id)) {
      auto path = keystore_path(state.folder, wallet.id);
      if (!path) return std::unexpected(path.error());
      // A FIFO or a device is no keystore: it fails at once instead of holding the strand.
      if (auto text = files::read_regular_file(*path, kMaxKeystoreFileBytes))
        if (auto decrypted = open_keystore(*text, password)) secret = std::move(*decrypted);
    }
    if (!secret) return std::unexpected(failure);
    auto key = UnlockedKey::from_secret(secret->span());
    if (!key) return std::unexpected(key.error());
    // The MAC does not cover the IV, and a keystore may have been swapped for another wallet's:
    // a key that is not the wallet's own is a damaged keystore, whatever its position.
    if (!key_is_wallets(**key, wallet)) return std::unexpected(error_code::kKeystoreError);
    opened[wallet.id] = std::move(*key);
    failure = error_code::kKeystoreError;
  }
  state.keys = std::move(opened);
  state.password = std::make_unique<LockedBytes>(password);
  state.last_activity = state.now();
  return {};
}

void lock_vault(WalletState& state) {
  state.keys.clear();
  state.password.reset();
  state.last_activity.reset();
}

bool auto_lock_check(WalletState& state) {
  const uint64_t minutes = state.registry.auto_lock_minutes;
  if (minutes == 0 || !state.password || !state.last_activity) return false;
  // A period too long to count in seconds is never reached.
  if (minutes > std::numeric_limits<uint64_t>::max() / 60) return false;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(state.now() - *state.last_activity).count();
  if (elapsed < 0 || static_cast<uint64_t>(elapsed) < minutes * 60) return false;
  lock_vault(state);
  return true;
}

void note_activity(WalletState& state) {
  if (state.password) state.last_activity = state.now();
}

WalletStatus wallet_status(const WalletState& state) {
  const Registry& r = state.registry;
  WalletStatus status{!r.wallets.empty(), state.unlocked(), r.active_network,
                      has_explorer_key(r), r.auto_lock_minutes, {}};
  for (const WalletMeta& w : r.wallets)
    status.wallets.push_back({w.id, w.name, w.address, w.kind, r.active_id && *r.active_id == w.id});
  return status;
}

}  // namespace vz::wallet
