/*
 * Validates and stores address book entries. is_contact_address accepts an address written all in
 * one letter case as it is, and checks a mixed-case one against checksum_address. add_contact
 * trims and validates the address, refuses a duplicate with ASCII case ignored, then changes and
 * saves the registry.
 */
#include "wallet/vault/contacts.hpp"

#include <algorithm>
#include <array>

#include "common/error_codes.hpp"
#include "common/hex.hpp"
#include "common/random.hpp"
#include "common/text.hpp"
#include "wallet/crypto/keys.hpp"

namespace vz::wallet {

bool is_contact_address(std::string_view address) {
  if (address.size() != 42 || !address.starts_with("0x")) return false;
  const std::string_view digits = address.substr(2);
  if (!std::ranges::all_of(digits, [](char c) { return hex::digit_value(c) >= 0; })) return false;
  const bool has_lower = std::ranges::any_of(digits, [](char c) { return c >= 'a' && c <= 'f'; });
  const bool has_upper = std::ranges::any_of(digits, [](char c) { return c >= 'A' && c <= 'F'; });
  // Digits that are all lower case or all upper case carry no checksum and pass; only mixed case
  // is checked.
  if (!has_lower || !has_upper) return true;
  std::array<uint8_t, 20> bytes;
  // Each byte comes from two digits, high nibble first, so the digits "a7" give 0xA7; the rebuilt
  // address must then equal the input text exactly, letter case included.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(hex::digit_value(digits[2 * i]) << 4 | hex::digit_value(digits[2 * i + 1]));
  return checksum_address(bytes) == address;
}

std::expected<void, std::string> add_contact(WalletState& state, std::string_view name, std::string_view address) {
  address = text::trim(address);
  if (!is_contact_address(address)) return std::unexpected(error_code::kBadAddress);
  std::vector<Contact>& book = state.registry.address_book;
  const std::string folded = text::ascii_lower(address);
  if (std::ranges::any_of(book, [&](const Contact& c) { return text::ascii_lower(c.address) == folded; }))
    return std::unexpected(error_code::kContactExists);
  const std::string_view trimmed_name = text::trim(name);
  // A blank name falls back to the address itself, which is stored trimmed but with its letter
  // case kept.
  Contact contact{uuid_v4(), std::string(trimmed_name.empty() ? address : trimmed_name), std::string(address)};
  if (auto changed = change_registry(state, [&](Registry& r) { r.address_book.push_back(contact); }); !changed)
    return changed;
  return save_registry(state);
}

std::expected<void, std::string> remove_contact(WalletState& state, const std::string& id) {
  std::erase_if(state.registry.address_book, [&](const Contact& c) { return c.id == id; });
  return save_registry(state);
}

}  // namespace vz::wallet
