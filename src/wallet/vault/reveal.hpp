#pragma once
// The raw key of an unlocked wallet, after the vault password is given again.
#include <expected>
#include <string>

#include "common/secret.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

// "LOCKED" (idle lock just now, or locked), "WRONG_PASSWORD" (compared in constant time),
// "NO_SUCH_WALLET"; else the key as 64 lower-case hex digits, and the idle clock restarts.
std::expected<SecretBytes, std::string> reveal_private_key(WalletState& state, const std::string& id,
                                                           const SecretBytes& password);

}  // namespace vz::wallet
