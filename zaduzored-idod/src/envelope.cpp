/*
 * Turns a signature text into an X25519 recipient key pair and wraps a 32-byte content key for it.
 * Sealing pairs a fresh ephemeral key with the recipient key and hashes their shared secret with
 * both public keys into a key-encryption key. It then encrypts under a random nonce. Opening
 * rebuilds that key from the recipient secret and the stored ephemeral public key.
 */
#include "zaduzored-idod/src/envelope.hpp"

#include "common/invariant.hpp"
#include "common/text.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace zaduzored {

vz::SecretBytes recipient_secret_from_text(std::string_view text) {
  vz::SecretBytes secret(kKeySize);
  blake3_to({as_bytes(labels::kRecipientSecretLabel), as_bytes(text)}, secret.span());
  return secret;
}

PublicKey public_key_from_text(std::string_view text) { return x25519_public(recipient_secret_from_text(text).span()); }

std::expected<std::string, std::string> pubkey_from_signature(std::string_view signature) {
  const std::string_view trimmed = vz::text::trim(signature);
  if (trimmed.empty()) return std::unexpected(std::string(kSignatureRequiredError));
  // Only this path trims. public_key_from_text hashes every byte, so a text with a trailing
  // newline gives a different key there but the same published key here.
  return hex_lower(public_key_from_text(trimmed));
}

vz::SecretBytes derive_kek(ByteView shared_secret, const PublicKey& eph_pub, const PublicKey& recipient_pub) {
  vz::SecretBytes kek(kKeySize);
  // Sealer and opener must hash the same four inputs in this order. Any change of order or label
  // gives a key under which no earlier envelope opens.
  blake3_to({as_bytes(labels::kKekLabel), shared_secret, eph_pub, recipient_pub}, kek.span());
  return kek;
}

std::expected<WrappedKey, std::string> seal_envelope(ByteView content_key, const PublicKey& recipient) {
  if (content_key.size() != kKeySize) vz::broken_invariant("content key must be 32 bytes");
  const vz::SecretBytes eph_secret = random_key();
  WrappedKey out;
  out.eph_pub = x25519_public(eph_secret.span());
  vz::SecretBytes shared(kKeySize);
  if (!x25519(eph_secret.span(), recipient, shared.span())) return std::unexpected(std::string(kInvalidX25519KeyError));
  const vz::SecretBytes kek = derive_kek(shared.span(), out.eph_pub, recipient);
  random_fill(out.nonce);
  out.ct = aead_encrypt(kek.span(), out.nonce, content_key, as_bytes(labels::kEnvelopeAad));
  return out;
}

std::optional<vz::SecretBytes> open_envelope(const WrappedKey& envelope, ByteView recipient_secret) {
  // Only a 48-byte text can hold a 32-byte key; anything else cannot open to one.
  if (envelope.ct.size() != kKeySize + kTagSize) return std::nullopt;
  // The key-encryption key binds the recipient public key, so it is recomputed from the secret.
  // Another recipient's secret yields another key, and decryption below then fails.
  const PublicKey own_pub = x25519_public(recipient_secret);
  vz::SecretBytes shared(kKeySize);
  if (!x25519(recipient_secret, envelope.eph_pub, shared.span())) return std::nullopt;
  const vz::SecretBytes kek = derive_kek(shared.span(), envelope.eph_pub, own_pub);
  vz::SecretBytes key(kKeySize);
  if (!aead_decrypt_into(kek.span(), envelope.nonce, envelope.ct, as_bytes(labels::kEnvelopeAad), key.span())) {
    return std::nullopt;
  }
  return key;
}

std::optional<vz::SecretBytes> open_envelope_with_text(const WrappedKey& envelope, std::string_view text) {
  const vz::SecretBytes secret = recipient_secret_from_text(text);
  return open_envelope(envelope, secret.span());
}

}  // namespace zaduzored
