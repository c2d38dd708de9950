#pragma once
// The bodies of the wallet commands. Each that takes WalletState& runs on the wallet strand, its
// file work and key derivations included.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/secret.hpp"
#include "wallet/crypto/bip39.hpp"
#include "wallet/crypto/qr.hpp"
#include "wallet/vault/backup_transfer.hpp"
#include "wallet/vault/contacts.hpp"
#include "wallet/vault/create.hpp"
#include "wallet/vault/lock.hpp"
#include "wallet/vault/manage.hpp"
#include "wallet/vault/networks.hpp"
#include "wallet/vault/reveal.hpp"
#include "wallet/vault/state.hpp"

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

inline std::vector<std::string_view> cmd_wallet_wordlist() {
  const auto& words = english_words();
  return {words.begin(), words.end()};
}

inline std::expected<std::string, std::string> cmd_wallet_qr(const std::string& data) { return qr_svg(data); }

// The list is copied on the strand; the answer is written after.
inline std::vector<Contact> cmd_wallet_contacts(WalletState& state) { return state.registry.address_book; }

// The key reaches the page as text; until then it stays in a secret buffer.
inline std::expected<std::string, std::string> cmd_wallet_reveal_private_key(WalletState& state, const std::string& id,
                                                                             const SecretBytes& password) {
  auto key = reveal_private_key(state, id, password);
  if (!key) return std::unexpected(key.error());
  return std::string(key->view());
}

inline BackupFormat cmd_wallet_backup_format() { return {}; }

}  // namespace vz::wallet
