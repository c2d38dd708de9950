#pragma once
// The registry "wallets.json": the wallets, the address book and the vault settings. Read by a
// strict reader (one value and white space only, no byte-order mark, a key given twice fails,
// exact types, defaults for missing registry members, records also as arrays by position);
// written pretty with two-space indentation, byte for byte as the reader's counterpart expects.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.hpp"

namespace vz::wallet {

struct WalletMeta {
  std::string id;
  std::string name;
  std::string address;  // EIP-55
  std::string kind;     // "mnemonic" or "privkey"
  std::string created_at;
  bool operator==(const WalletMeta&) const = default;
};

struct Contact {
  std::string id;
  std::string name;
  std::string address;
  bool operator==(const Contact&) const = default;
};

struct Registry {
  std::optional<std::string> active_id;
  std::string active_network = "amoy";
  std::vector<WalletMeta> wallets;
  // In the process the key is clear text once it is known; in the file it is stored protected.
  std::optional<SecretBytes> explorer_api_key;
  // The file's protected form of the key while that is still what the file should hold: a key
  // read from the file and not opened yet (explorer_api_key is then empty), or the sealed form of
  // the clear key above. Saves write it back unchanged, so a key that cannot be opened now is
  // never lost; setting a key drops it.
  std::optional<std::string> stored_explorer_key;
  std::vector<Contact> address_book;
  std::uint64_t auto_lock_minutes = 5;
};

// An explorer key is set: a clear one that is not the empty text, or a stored one not opened yet
// (keys are never stored empty).
bool has_explorer_key(const Registry& registry);

// Reads the registry text; "explorer_api_key" comes back as the file holds it (protected or not).
std::expected<Registry, std::string> read_registry(std::string_view text);

// The file's text with "explorer_api_key" written as `stored_explorer_key` (the protected form).
std::string write_registry(const Registry& registry, const std::optional<std::string>& stored_explorer_key);

}  // namespace vz::wallet
