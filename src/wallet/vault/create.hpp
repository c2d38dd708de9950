#pragma once
// Wallets entering the vault: a new recovery phrase, an imported phrase or an imported raw key,
// all through add_wallet, which seals the keystore, records the wallet and keeps its key unlocked.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/secret.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

struct CreatedWallet {
  std::string id;
  std::string address;
  std::string mnemonic;
};
VZ_RECORD(CreatedWallet, id, address, mnemonic)

// The password a new keystore is sealed with: the unlocked vault's own once it holds a wallet
// ("LOCKED" while locked), else the given one ("PASSWORD_REQUIRED", "PASSWORD_TOO_SHORT" under
// 8 bytes).
std::expected<SecretBytes, std::string> vault_password(const WalletState& state,
                                                       const std::optional<SecretBytes>& given);

// "WALLET_EXISTS" when a stored wallet has the key's address.
std::expected<void, std::string> check_duplicate_wallet(const std::vector<WalletMeta>& wallets,
                                                        std::span<const uint8_t> secret);

// Seals the keystore (flushed to disk) and appends the wallet to the registry held in memory
// (active when none is); answers the unlocked key. A wallet that would make the registry too large
// to save is refused before its keystore is written. Nothing is saved: `add_wallet` saves at once,
// a backup import once after its last wallet.
std::expected<std::unique_ptr<UnlockedKey>, std::string> stage_wallet(WalletState& state, const std::string& id,
                                                                      std::string_view name, std::string_view kind,
                                                                      std::span<const uint8_t> secret,
                                                                      const SecretBytes& password);
// After a successful save: the vault holds the password and the key. A vault that held no
// password starts its idle clock.
void keep_unlocked(WalletState& state, const SecretBytes& password, std::string id, std::unique_ptr<UnlockedKey> key);

// Seals the keystore, appends the wallet (active when none is), saves the registry, then keeps
// the password and the key in the session.
std::expected<void, std::string> add_wallet(WalletState& state, const std::string& id, std::string_view name,
                                            std::string_view kind, std::span<const uint8_t> secret,
                                            const SecretBytes& password);

std::expected<CreatedWallet, std::string> create_wallet(WalletState& state, std::string_view name,
                                                        const std::optional<SecretBytes>& password);
std::expected<std::string, std::string> import_mnemonic(WalletState& state, std::string_view name,
                                                        const SecretBytes& phrase,
                                                        const std::optional<SecretBytes>& password);
std::expected<std::string, std::string> import_private_key(WalletState& state, std::string_view name,
                                                           const SecretBytes& key_text,
                                                           const std::optional<SecretBytes>& password);

// Exactly 64 hex digits of either case that form a valid secp256k1 secret key.
std::optional<SecretBytes> decode_secret_key(std::string_view hex_digits);
// The 32 key bytes as 64 lower-case hex digits.
SecretBytes encode_secret_key(std::span<const uint8_t> secret);

// RFC 3339 with the offset "+00:00" and a fraction of 0, 3, 6 or 9 digits, the fewest that are exact.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace vz::wallet
