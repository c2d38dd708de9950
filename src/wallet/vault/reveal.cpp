/*
 * Hands out a wallet's secret key only when the vault is unlocked and the caller gives the vault
 * password again. The checks run in a fixed order: lock, then password, then whether the wallet
 * has a key, then whether that key matches its registry entry.
 */
#include "wallet/vault/reveal.hpp"

#include <sodium.h>

#include "common/error_codes.hpp"
#include "wallet/vault/create.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

std::expected<SecretBytes, std::string> reveal_private_key(WalletState& state, const std::string& id,
                                                           const SecretBytes& password) {
  // auto_lock_check runs first, so an idle timeout that falls due now answers LOCKED without the
  // password being compared.
  if (auto_lock_check(state) || !state.password) return std::unexpected(error_code::kLocked);
  // The length is no secret worth hiding; the bytes are compared without an early exit.
  if (password.size() != state.password->size() ||
      sodium_memcmp(password.data(), state.password->span().data(), password.size()) != 0)
    return std::unexpected(error_code::kWrongPassword);
  const auto found = state.keys.find(id);
  if (found == state.keys.end()) return std::unexpected(error_code::kNoSuchWallet);
  // An unlocked key that does not match its registry entry yields KEYSTORE_ERROR instead of the
  // key. An id with a key but no registry entry skips this check.
  for (const WalletMeta& wallet : state.registry.wallets)
    if (wallet.id == id && !key_is_wallets(*found->second, wallet)) return std::unexpected(error_code::kKeystoreError);
  // Only a successful reveal restarts the idle clock; failed attempts leave it running.
  note_activity(state);
  return encode_secret_key(found->second->secret());
}

}  // namespace vz::wallet
