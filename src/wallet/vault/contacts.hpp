#pragma once
// The address book kept in the registry. None of it depends on the lock state.
#include <expected>
#include <string>
#include <string_view>

#include "common/record.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

VZ_RECORD(Contact, id, name, address)

// "0x" and 40 hex digits; a mixed-case address must carry its EIP-55 checksum.
bool is_contact_address(std::string_view address);

// "BAD_ADDRESS", "CONTACT_EXISTS" (the same address, ASCII case ignored), or the save's error.
std::expected<void, std::string> add_contact(WalletState& state, std::string_view name, std::string_view address);

// Removes every contact with exactly this id, then saves, whether one matched or not.
std::expected<void, std::string> remove_contact(WalletState& state, const std::string& id);

}  // namespace vz::wallet
