#pragma once
// Hierarchical deterministic keys (BIP-32) on secp256k1: the master key of a seed and private
// child derivation along a path such as "m/44'/60'/0'/0/0". Every key and chain code on the way
// lives in a secret buffer.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.hpp"

namespace vz::wallet {

inline constexpr uint32_t kHardened = 0x80000000u;

struct ExtendedKey {
  SecretBytes key;         // 32 bytes, the secret scalar
  SecretBytes chain_code;  // 32 bytes
  uint8_t depth = 0;
  uint32_t child_number = 0;
};

// HMAC-SHA-512 keyed "Bitcoin seed"; fails when the left half is no valid secret key.
std::expected<ExtendedKey, std::string> master_key(std::span<const uint8_t> seed);

// The private child at `index` (hardened from kHardened up).
std::expected<ExtendedKey, std::string> child_key(const ExtendedKey& parent, uint32_t index);

// "m" followed by "/n" steps, a step hardened by a trailing ' or H; fails with "invalid path".
std::expected<std::vector<uint32_t>, std::string> parse_path(std::string_view path);

std::expected<ExtendedKey, std::string> derive_path(std::span<const uint8_t> seed, std::string_view path);

// The key of the first Ethereum account of a phrase in its strict form, with no passphrase:
// the 32-byte secret at m/44'/60'/0'/0/0.
std::expected<SecretBytes, std::string> derive_mnemonic_key(std::string_view phrase);

}  // namespace vz::wallet
