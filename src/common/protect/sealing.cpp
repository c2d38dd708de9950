// Sealing under a given key: XChaCha20-Poly1305 with a fresh random nonce, in the "vzp1:" form.
#include <sodium.h>

#include <vector>

#include "common/protect.hpp"
#include "common/protect/base64.hpp"
#include "common/random.hpp"

namespace vz::protect {

namespace {

// Nonce and tag sizes come from libsodium: 24 and 16 bytes for XChaCha20-Poly1305.
constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Bound as associated data: a value opens only when this same tag is given at opening.
constexpr std::string_view kAssociated = "vzp1";

}  // namespace

std::string seal_with(std::span<const std::uint8_t> key, std::string_view clear) {
  // The layout is nonce, then ciphertext, then tag. A 5-byte clear gives 24+5+16 = 45 raw bytes,
  // 60 base64 characters, and 65 characters with the prefix.
  std::vector<std::uint8_t> out(kNonce + clear.size() + kTag);
  // A fresh random nonce per value lets one key seal many values.
  random_bytes(std::span(out.data(), kNonce));
  unsigned long long sealed_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonce, &sealed_len,
                                             reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                             reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                             kAssociated.size(), nullptr, out.data(), key.data());
  return std::string(kPrefix) + to_base64(out);
}

std::expected<SecretBytes, std::string> open_with(std::span<const std::uint8_t> key, std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::unexpected(std::string("not a protected value"));
  stored.remove_prefix(kPrefix.size());
  // Decoded bytes are always fewer than their base64 text, so the text length is a large enough
  // limit.
  auto raw = from_base64(stored, stored.size());
  // Anything shorter than nonce plus tag cannot have been sealed here.
  if (!raw || raw->size() < kNonce + kTag) return std::unexpected(std::string("not a protected value"));
  SecretBytes clear(raw->size() - kNonce - kTag);
  unsigned long long clear_len = 0;
  // Fails under a different key or when any byte was altered, because the tag covers the
  // ciphertext and the associated data.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(clear.data(), &clear_len, nullptr, raw->data() + kNonce,
                                                 raw->size() - kNonce,
                                                 reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                                 kAssociated.size(), raw->data(), key.data()) != 0)
    return std::unexpected(std::string("the protected value does not open under this user's key"));
  return clear;
}

// Checks only the prefix; whether the value really opens is left to `open_with`.
bool is_sealed(std::string_view stored) { return stored.starts_with(kPrefix); }

}  // namespace vz::protect
