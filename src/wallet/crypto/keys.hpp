#pragma once
// secp256k1 keys and the addresses derived from them, on libsecp256k1; addresses in EIP-55 form.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::wallet {

inline constexpr size_t kSecretKeyBytes = 32;

// Bytes kept for the life of an unlocked vault: pinned in memory (sodium_mlock, so they are not
// swapped out where the limit allows) and zeroed when released. Neither copied nor moved: owners
// hold it through a pointer.
class LockedBytes {
 public:
  explicit LockedBytes(std::span<const uint8_t> bytes);
  ~LockedBytes();
  LockedBytes(const LockedBytes&) = delete;
  LockedBytes& operator=(const LockedBytes&) = delete;

  std::span<const uint8_t> span() const { return {data_.get(), size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_;
};

// True for 32 bytes that form a secp256k1 secret key: not zero and below the group order.
bool is_valid_secret_key(std::span<const uint8_t> secret);

// "0x" and 40 hex digits with the EIP-55 letter case of the 20 address bytes.
std::string checksum_address(std::span<const uint8_t, 20> address);

// The address of a valid secret key, in EIP-55 form; an invalid key gives "signature error".
std::expected<std::string, std::string> address_of_secret(std::span<const uint8_t> secret);

// A recoverable ECDSA signature of a 32-byte digest (deterministic nonce, low s): r and s as 64
// big-endian bytes and the recovery id (the y parity). "signature error" for a key that cannot sign.
struct RecoverableSignature {
  std::array<uint8_t, 64> rs;
  int recovery_id;
};
std::expected<RecoverableSignature, std::string> sign_recoverable(std::span<const uint8_t> secret,
                                                                  std::span<const uint8_t, 32> digest);

// A decrypted wallet key while the vault is unlocked: the secret and the address derived from it.
class UnlockedKey {
 public:
  // Fails with "signature error" for bytes that are no valid secret key.
  static std::expected<std::unique_ptr<UnlockedKey>, std::string> from_secret(std::span<const uint8_t> secret);

  std::span<const uint8_t> secret() const { return secret_.span(); }
  const std::string& address() const { return address_; }

 private:
  UnlockedKey(std::span<const uint8_t> secret, std::string address) : secret_(secret), address_(std::move(address)) {}
  LockedBytes secret_;
  std::string address_;
};

}  // namespace vz::wallet
