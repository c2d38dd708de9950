#include "zaduzored-idod/src/crypto.hpp"

#include <blake3.h>
#include <sodium.h>

#include <cstring>

#include "common/hex.hpp"
#include "common/random.hpp"
#include "common/invariant.hpp"

namespace zaduzored {
namespace {

// sodium_init picks the fastest ChaCha20 and Curve25519 code for this CPU; it is idempotent
// and thread-safe, and runs once here before the first cipher call.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) vz::broken_invariant("libsodium could not be initialised");
}

void require_key(ByteView key) {
  if (key.size() != kKeySize) vz::broken_invariant("key must be 32 bytes");
}

// A hasher's state holds what it has read, which may be key material.
struct Blake3Hasher {
  blake3_hasher state;
  ~Blake3Hasher() { vz::memzero(&state, sizeof state); }
};

}  // namespace

void random_fill(std::span<uint8_t> out) {
  if (out.empty()) return;
  try {
    vz::random_bytes(out);
  } catch (const vz::BrokenInvariant& e) {
    vz::broken_invariant(std::string("platform RNG: ") + e.what());
  }
}

Bytes random_bytes(size_t n) {
  Bytes out(n);
  random_fill(out);
  return out;
}

vz::SecretBytes random_key() {
  vz::SecretBytes key(kKeySize);
  random_fill(key.span());
  return key;
}

std::string hex_lower(ByteView bytes) { return vz::hex::encode(bytes); }

Bytes aead_encrypt(ByteView key, const Nonce& nonce, ByteView plaintext, ByteView ad) {
  ensure_sodium();
  require_key(key);
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) vz::broken_invariant("encrypt");
  Bytes out(plaintext.size() + kTagSize);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plaintext.data(), plaintext.size(), ad.data(),
                                                 ad.size(), nullptr, nonce.data(), key.data()) != 0 ||
      written != out.size()) {
    vz::broken_invariant("encrypt");
  }
  return out;
}

bool aead_decrypt_into(ByteView key, const Nonce& nonce, ByteView sealed, ByteView ad, std::span<uint8_t> out) {
  ensure_sodium();
  require_key(key);
  if (sealed.size() < kTagSize || out.size() != sealed.size() - kTagSize) return false;
  unsigned long long written = 0;
  // libsodium verifies the tag before it writes any plaintext.
  return crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, sealed.data(), sealed.size(),
                                                    ad.data(), ad.size(), nonce.data(), key.data()) == 0;
}

bool aead_decrypt_in_place(ByteView key, const Nonce& nonce, std::span<uint8_t> text, ByteView tag, ByteView ad) {
  ensure_sodium();
  require_key(key);
  if (tag.size() != kTagSize) return false;
  // The detached form verifies the tag first; the cipher itself may run with its input and
  // output at the same address.
  return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(text.data(), nullptr, text.data(), text.size(), tag.data(),
                                                             ad.data(), ad.size(), nonce.data(), key.data()) == 0;
}

Hash blake3(ByteView data) { return blake3({data}); }

Hash blake3(std::initializer_list<ByteView> parts) {
  Hash out;
  blake3_to(parts, out);
  return out;
}

void blake3_to(std::initializer_list<ByteView> parts, std::span<uint8_t> out) {
  Blake3Hasher hasher;  // some inputs are secrets (signature texts, shared secrets)
  blake3_hasher_init(&hasher.state);
  for (ByteView part : parts) blake3_hasher_update(&hasher.state, part.data(), part.size());
  blake3_hasher_finalize(&hasher.state, out.data(), out.size());
}

void blake3_derive_key(std::string_view context, ByteView material, std::span<uint8_t> out) {
  Blake3Hasher hasher;
  blake3_hasher_init_derive_key_raw(&hasher.state, context.data(), context.size());
  blake3_hasher_update(&hasher.state, material.data(), material.size());
  blake3_hasher_finalize(&hasher.state, out.data(), out.size());
}

PublicKey x25519_public(ByteView secret) {
  ensure_sodium();
  require_key(secret);
  PublicKey out;
  // Fails only for a secret that clamps to zero, which clamping rules out.
  if (crypto_scalarmult_base(out.data(), secret.data()) != 0) vz::broken_invariant("x25519 base point");
  return out;
}

bool x25519(ByteView secret, ByteView point, std::span<uint8_t> out) {
  ensure_sodium();
  require_key(secret);
  if (point.size() != kKeySize || out.size() != kKeySize) vz::broken_invariant("x25519 point must be 32 bytes");
  if (crypto_scalarmult(out.data(), secret.data(), point.data()) != 0) {
    vz::memzero(out.data(), out.size());
    return false;
  }
  return true;
}

}  // namespace zaduzored
