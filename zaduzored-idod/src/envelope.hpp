#pragma once
// Recipient envelopes: the 32-byte content key encrypted to a recipient's X25519 public key.
//
// A recipient's key pair is never stored; it is derived from a text, the signature the
// recipient's wallet makes over SIGN_MESSAGE. Each envelope uses a fresh ephemeral key pair; the
// key-encryption key is BLAKE3(KEK_LABEL ‖ shared secret ‖ ephemeral public ‖ recipient public).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.hpp"
#include "zaduzored-idod/src/crypto.hpp"

namespace zaduzored {

inline constexpr std::string_view kInvalidX25519KeyError = "public key is not a valid X25519 key";
inline constexpr std::string_view kSignatureRequiredError = "signature is required";

struct WrappedKey {
  PublicKey eph_pub{};  // the ephemeral public key made for this envelope
  Nonce nonce{};
  Bytes ct;  // the encrypted content key followed by the tag: 48 bytes as written
};

// BLAKE3(RECIPIENT_SECRET_LABEL ‖ text): every byte of the text counts, nothing is trimmed.
vz::SecretBytes recipient_secret_from_text(std::string_view text);
PublicKey public_key_from_text(std::string_view text);
// The public key of the trimmed signature text as 64 lowercase hex digits, or
// "signature is required" when nothing is left after trimming.
std::expected<std::string, std::string> pubkey_from_signature(std::string_view signature);

vz::SecretBytes derive_kek(ByteView shared_secret, const PublicKey& eph_pub, const PublicKey& recipient_pub);

// Wraps a 32-byte content key for `recipient`. A key of low order, whose shared secret would be
// all zeros whatever the ephemeral secret, is refused with "public key is not a valid X25519 key".
std::expected<WrappedKey, std::string> seal_envelope(ByteView content_key, const PublicKey& recipient);

// The content key, or absent when the envelope does not open with this secret or does not hold
// exactly 32 bytes.
std::optional<vz::SecretBytes> open_envelope(const WrappedKey& envelope, ByteView recipient_secret);
std::optional<vz::SecretBytes> open_envelope_with_text(const WrappedKey& envelope, std::string_view text);

}  // namespace zaduzored
