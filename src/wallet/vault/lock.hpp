#pragma once
// The vault's lock state: unlock across every wallet, lock, the idle lock and the status record.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/record.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

struct WalletInfo {
  std::string id;
  std::string name;
  std::string address;
  std::string kind;
  bool active;
};
VZ_RECORD(WalletInfo, id, name, address, kind, active)

struct WalletStatus {
  bool initialized;
  bool unlocked;
  std::string active_network;
  bool has_explorer_key;
  uint64_t auto_lock_minutes;
  std::vector<WalletInfo> wallets;
};
VZ_RECORD(WalletStatus, initialized, unlocked, active_network, has_explorer_key, auto_lock_minutes, wallets)

// Decrypts every wallet's keystore with the password, in registry order. Fails with "NO_WALLET",
// the keystore path's error, "WRONG_PASSWORD" (the first wallet fails), "KEYSTORE_ERROR" (a later
// one fails, or any keystore opens to a key whose address is not the wallet's) or "signature
// error"; on failure the state is as it was.
std::expected<void, std::string> unlock_vault(WalletState& state, std::span<const uint8_t> password);

// True when the key's address is the one the registry records for the wallet (letter case aside).
bool key_is_wallets(const UnlockedKey& key, const WalletMeta& wallet);

// Wipes every key and drops the password and the idle clock. Nothing is written.
void lock_vault(WalletState& state);

// Locks the vault once its idle time reaches the auto-lock period; true when this call locked it.
bool auto_lock_check(WalletState& state);

// Restarts the idle time of an unlocked vault.
void note_activity(WalletState& state);

WalletStatus wallet_status(const WalletState& state);

}  // namespace vz::wallet
