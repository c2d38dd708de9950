/*
 * Wraps libsecp256k1 for key checks, addresses and recoverable signing over one shared context.
 * Defines LockedBytes, the pinned buffer in which UnlockedKey keeps its secret.
 * UnlockedKey::from_secret goes through address_of_secret, which validates the key before deriving
 * the address. Each UnlockedKey therefore holds a valid secret with its matching address.
 */
#include "wallet/crypto/keys.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <sodium.h>

#include <cstring>

#include "common/hex.hpp"
#include "common/invariant.hpp"
#include "common/random.hpp"
#include "wallet/crypto/keccak.hpp"
#include "wallet/crypto/secp256k1_context.hpp"

namespace vz::wallet {

const secp256k1_context* secp256k1_shared_context() {
  // The function-local static creates the context once. It is randomised with 32 fresh bytes
  // before first use, and a failure there throws.
  static secp256k1_context* ctx = [] {
    secp256k1_context* made = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    std::array<uint8_t, 32> seed;
    random_bytes(seed);
    if (secp256k1_context_randomize(made, seed.data()) != 1) throw BrokenInvariant("secp256k1 context randomisation");
    memzero(seed.data(), seed.size());
    return made;
  }();
  return ctx;
}

namespace {

const secp256k1_context* context() { return secp256k1_shared_context(); }

}  // namespace

LockedBytes::LockedBytes(std::span<const uint8_t> bytes)
    : data_(new uint8_t[bytes.empty() ? 1 : bytes.size()]), size_(bytes.size()) {
  // Pinning is best effort: past RLIMIT_MEMLOCK the bytes are still zeroed on release.
  sodium_mlock(data_.get(), size_ == 0 ? 1 : size_);
  if (size_ != 0) std::memcpy(data_.get(), bytes.data(), size_);
}

LockedBytes::~LockedBytes() {
  // sodium_munlock zeroes before it unpins; zero anyway in case the pin had failed.
  sodium_memzero(data_.get(), size_ == 0 ? 1 : size_);
  sodium_munlock(data_.get(), size_ == 0 ? 1 : size_);
}

bool is_valid_secret_key(std::span<const uint8_t> secret) {
  return secret.size() == kSecretKeyBytes && secp256k1_ec_seckey_verify(context(), secret.data()) == 1;
}

std::string checksum_address(std::span<const uint8_t, 20> address) {
  const std::string lower = hex::encode(address);
  const Hash256 digest = keccak256(lower);
  std::string out = "0x";
  for (size_t i = 0; i < lower.size(); ++i) {
    // Hex digit i takes nibble i of the hash, high nibble first: digit 0 uses the top half of
    // digest[0], digit 1 its low half. Letters become upper case when that nibble is 8 or more;
    // digits stay as they are.
    const uint8_t nibble = (digest[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0f;
    const char c = lower[i];
    out += (c >= 'a' && nibble >= 8) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::expected<std::string, std::string> address_of_secret(std::span<const uint8_t> secret) {
  if (!is_valid_secret_key(secret)) return std::unexpected("signature error");
  secp256k1_pubkey pubkey;
  if (secp256k1_ec_pubkey_create(context(), &pubkey, secret.data()) != 1) return std::unexpected("signature error");
  std::array<uint8_t, 65> encoded;
  size_t length = encoded.size();
  secp256k1_ec_pubkey_serialize(context(), encoded.data(), &length, &pubkey, SECP256K1_EC_UNCOMPRESSED);
  // The uncompressed form is a prefix byte plus x and y. Only the 64 coordinate bytes are hashed,
  // and the address is the last 20 bytes of the hash, from offset 12.
  const Hash256 digest = keccak256(std::span<const uint8_t>(encoded.data() + 1, 64));
  return checksum_address(std::span<const uint8_t, 20>(digest.data() + 12, 20));
}

std::expected<RecoverableSignature, std::string> sign_recoverable(std::span<const uint8_t> secret,
                                                                  std::span<const uint8_t, 32> digest) {
  if (!is_valid_secret_key(secret)) return std::unexpected("signature error");
  secp256k1_ecdsa_recoverable_signature signature;
  // The null nonce arguments select the library's default nonce function.
  if (secp256k1_ecdsa_sign_recoverable(context(), &signature, digest.data(), secret.data(), nullptr, nullptr) != 1)
    return std::unexpected("signature error");
  RecoverableSignature out{};
  secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), out.rs.data(), &out.recovery_id, &signature);
  return out;
}

std::expected<std::unique_ptr<UnlockedKey>, std::string> UnlockedKey::from_secret(std::span<const uint8_t> secret) {
  auto address = address_of_secret(secret);
  if (!address) return std::unexpected(address.error());
  // The secret is copied into the LockedBytes member; the caller's span is not kept.
  return std::unique_ptr<UnlockedKey>(new UnlockedKey(secret, std::move(*address)));
}

}  // namespace vz::wallet
