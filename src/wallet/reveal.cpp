/*
 * Gives a wallet's secret key as lowercase hex, but only while the state is unlocked and the given
 * password matches the one held.
 */
#include "wallet/reveal.hpp"

#include <sodium.h>

#include "wallet/lock.hpp"

namespace vz::wallet {

std::expected<SecretBytes, std::string> reveal_private_key(WalletState& state, const std::string& id,
                                                           const SecretBytes& password) {
  // The auto-lock check runs first, so an expired session counts as locked before any password
  // comparison.
  if (auto_lock_check(state) || !state.password) return std::unexpected("LOCKED");
  // The length is no secret worth hiding; the bytes are compared without an early exit.
  if (password.size() != state.password->size() ||
      sodium_memcmp(password.data(), state.password->span().data(), password.size()) != 0)
    return std::unexpected("WRONG_PASSWORD");
  const auto found = state.keys.find(id);
  if (found == state.keys.end()) return std::unexpected("NO_SUCH_WALLET");
  // Only a successful reveal reaches `note_activity`.
  note_activity(state);
  const std::span<const uint8_t> secret = found->second->secret();
  SecretBytes text(secret.size() * 2);
  constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < secret.size(); ++i) {
    // Two digits per byte, high nibble first: 0x3a becomes "3a". The text is kept in
    // `SecretBytes`.
    text[2 * i] = static_cast<uint8_t>(kDigits[secret[i] >> 4]);
    text[2 * i + 1] = static_cast<uint8_t>(kDigits[secret[i] & 0x0f]);
  }
  return text;
}

}  // namespace vz::wallet
