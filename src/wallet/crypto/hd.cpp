/*
 * Derives BIP-32 private keys on secp256k1 from a seed. split_hmac produces each key and chain
 * code pair. master_key applies it to the seed, and child_key applies it to a parent's chain code
 * with its key or public key. derive_path parses the path first and then walks its steps from the
 * master key. derive_mnemonic_key chains the phrase check, the seed and the fixed path
 * m/44'/60'/0'/0/0.
 */
#include "wallet/crypto/hd.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "common/invariant.hpp"
#include "wallet/crypto/bip39.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/crypto/secp256k1_context.hpp"

namespace vz::wallet {

namespace {

const secp256k1_context* context() { return secp256k1_shared_context(); }

// HMAC-SHA-512 split into the key (left half) and the chain code (right half).
ExtendedKey split_hmac(std::span<const uint8_t> hmac_key, std::span<const uint8_t> data) {
  SecretBytes out(64);
  unsigned length = 0;
  // An HMAC failure, or output that is not 64 bytes, is a broken invariant rather than an error
  // result.
  if (!HMAC(EVP_sha512(), hmac_key.data(), static_cast<int>(hmac_key.size()), data.data(), data.size(), out.data(),
            &length) ||
      length != 64)
    broken_invariant("HMAC-SHA-512 failed");
  ExtendedKey key;
  key.key = SecretBytes(out.span().first(32));
  key.chain_code = SecretBytes(out.span().subspan(32));
  return key;
}

}  // namespace

std::expected<ExtendedKey, std::string> master_key(std::span<const uint8_t> seed) {
  constexpr std::string_view kSeedKey = "Bitcoin seed";
  ExtendedKey master = split_hmac(std::span(reinterpret_cast<const uint8_t*>(kSeedKey.data()), kSeedKey.size()), seed);
  if (!is_valid_secret_key(master.key.span())) return std::unexpected("invalid master key");
  return master;
}

std::expected<ExtendedKey, std::string> child_key(const ExtendedKey& parent, uint32_t index) {
  // data = (0x00 || key) for a hardened child, else the compressed public key; then the index.
  SecretBytes data(37);
  // A hardened child hashes the parent's secret in bytes 1..32. A normal child hashes the 33-byte
  // compressed public key, which fills bytes 0..32.
  if (index >= kHardened) {
    std::copy_n(parent.key.data(), 32, data.data() + 1);
  } else {
    secp256k1_pubkey pubkey;
    if (secp256k1_ec_pubkey_create(context(), &pubkey, parent.key.data()) != 1)
      return std::unexpected("invalid parent key");
    size_t length = 33;
    secp256k1_ec_pubkey_serialize(context(), data.data(), &length, &pubkey, SECP256K1_EC_COMPRESSED);
  }
  // The index follows in big-endian order in bytes 33..36, so 44' (0x8000002C) becomes 80 00 00
  // 2C.
  for (int i = 0; i < 4; ++i) data[33 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));
  ExtendedKey child = split_hmac(parent.chain_code.span(), data.span());
  // The child's key is IL + k (mod n); IL >= n or a zero sum makes the index unusable.
  SecretBytes sum(parent.key.span());
  // Adds the left HMAC half to a copy of the parent key in place, leaving the parent untouched.
  if (secp256k1_ec_seckey_tweak_add(context(), sum.data(), child.key.data()) != 1)
    return std::unexpected("invalid child key");
  child.key = std::move(sum);
  child.depth = static_cast<uint8_t>(parent.depth + 1);
  child.child_number = index;
  return child;
}

std::expected<std::vector<uint32_t>, std::string> parse_path(std::string_view path) {
  if (!path.starts_with("m")) return std::unexpected("invalid path");
  path.remove_prefix(1);
  std::vector<uint32_t> steps;
  while (!path.empty()) {
    if (path.front() != '/') return std::unexpected("invalid path");
    path.remove_prefix(1);
    // npos is clamped to the remaining length, so the last step runs to the end.
    const size_t end = std::min(path.find('/'), path.size());
    std::string_view step = path.substr(0, end);
    path.remove_prefix(end);
    const bool hardened = !step.empty() && (step.back() == '\'' || step.back() == 'H');
    if (hardened) step.remove_suffix(1);
    uint32_t n = 0;
    const auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), n);
    // Rejects an empty step, non-digits, trailing text and values of 2^31 and up, so adding
    // kHardened cannot overflow. "m" alone yields no steps and selects the master key.
    if (step.empty() || ec != std::errc() || ptr != step.data() + step.size() || n >= kHardened)
      return std::unexpected("invalid path");
    steps.push_back(hardened ? n + kHardened : n);
  }
  return steps;
}

std::expected<ExtendedKey, std::string> derive_path(std::span<const uint8_t> seed, std::string_view path) {
  auto steps = parse_path(path);
  if (!steps) return std::unexpected(steps.error());
  auto key = master_key(seed);
  for (uint32_t index : *steps) {
    // Stops at the first failing step and returns its error.
    if (!key) break;
    key = child_key(*key, index);
  }
  return key;
}

std::expected<SecretBytes, std::string> derive_mnemonic_key(std::string_view phrase) {
  // Only a strictly formed phrase reaches the seed; looser spacing gives an error here.
  if (auto checked = check_phrase(phrase); !checked) return std::unexpected(checked.error());
  const SecretBytes seed = phrase_seed(phrase);
  auto key = derive_path(seed.span(), "m/44'/60'/0'/0/0");
  if (!key) return std::unexpected(key.error());
  return std::move(key->key);
}

}  // namespace vz::wallet
