#pragma once
// The primitives of the container format: the system random generator, XChaCha20-Poly1305
// (libsodium, combined form: ciphertext then 16-byte tag), BLAKE3 hashing and key derivation,
// X25519, and lowercase hexadecimal text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.hpp"

namespace zaduzored {

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kNonceSize = 24;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kHashSize = 32;

using Hash = std::array<uint8_t, kHashSize>;
using Nonce = std::array<uint8_t, kNonceSize>;
using PublicKey = std::array<uint8_t, kKeySize>;
using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// n bytes from the system's cryptographic generator. A failure is a broken invariant whose
// message begins "platform RNG".
Bytes random_bytes(size_t n);
void random_fill(std::span<uint8_t> out);
vz::SecretBytes random_key();

// Two lowercase hexadecimal digits per byte, high nibble first.
std::string hex_lower(ByteView bytes);

// Seals `plaintext` under a 32-byte key: ciphertext followed by the tag, 16 bytes longer than
// the plaintext. Failing is a broken invariant ("encrypt").
Bytes aead_encrypt(ByteView key, const Nonce& nonce, ByteView plaintext, ByteView ad);
// Opens a sealed text into a caller-owned buffer of exactly sealed.size() - 16 bytes. False when
// it does not open (shorter than a tag, other key, nonce or associated data, altered bytes, a
// buffer of another size); no plaintext is written unless the tag holds.
bool aead_decrypt_into(ByteView key, const Nonce& nonce, ByteView sealed, ByteView ad, std::span<uint8_t> out);

// Same, in place: `text` holds the ciphertext and receives the plaintext; `tag` is the 16 bytes
// that followed it. Nothing is written unless the tag holds.
bool aead_decrypt_in_place(ByteView key, const Nonce& nonce, std::span<uint8_t> text, ByteView tag, ByteView ad);

// BLAKE3 with its default 32-byte output, over the concatenation of `parts`.
Hash blake3(ByteView data);
Hash blake3(std::initializer_list<ByteView> parts);
// Same, written into `out` (for hashes that are key material).
void blake3_to(std::initializer_list<ByteView> parts, std::span<uint8_t> out);
// BLAKE3 in key-derivation mode: `context` is the context string, `material` the key material.
void blake3_derive_key(std::string_view context, ByteView material, std::span<uint8_t> out);

// X25519 (RFC 7748) public key of a 32-byte secret: X25519(secret, 9).
PublicKey x25519_public(ByteView secret);
// X25519(secret, point) into `out` (32 bytes). False, with `out` zeroed, when the result is all
// zeros, i.e. `point` has low order.
bool x25519(ByteView secret, ByteView point, std::span<uint8_t> out);

}  // namespace zaduzored
