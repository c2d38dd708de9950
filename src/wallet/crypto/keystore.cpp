/*
 * Reads and writes version 3 JSON keystores. A secret is encrypted with AES-128-CTR under the
 * first half of a password-derived key, with a Keccak-256 MAC over the second half and the
 * ciphertext. seal_keystore always uses scrypt with fixed parameters, and write_keystore stores
 * its result atomically. open_keystore checks the document's shape, derives the key with scrypt or
 * PBKDF2 as the parameters describe, verifies the MAC and only then decrypts.
 */
#include "wallet/crypto/keystore.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <bit>
#include <memory>
#include <optional>

#include "common/error_codes.hpp"
#include "common/files.hpp"
#include "common/hex.hpp"
#include "common/invariant.hpp"
#include "common/json.hpp"
#include "common/json_depth.hpp"
#include "common/random.hpp"
#include "wallet/crypto/keccak.hpp"

namespace vz::wallet {

namespace {

// Write-side scrypt cost: N = 8192, r = 8, p = 1 takes 128·r·N = 8 MiB.
constexpr uint64_t kWriteN = 8192;
constexpr uint32_t kWriteR = 8;
constexpr uint32_t kWriteP = 1;
constexpr size_t kDerivedBytes = 32;

using Fail = std::unexpected<std::string>;

// AES-128-CTR; encryption and decryption are the same operation.
bool aes128_ctr(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in, uint8_t* out) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int written = 0, tail = 0;
  // In CTR mode Final adds no bytes; the sum check still requires exactly one output byte per
  // input byte.
  return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key.data(), iv.data()) == 1 &&
         EVP_EncryptUpdate(ctx.get(), out, &written, in.data(), static_cast<int>(in.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) == 1 && written + tail == static_cast<int>(in.size());
}

Hash256 keystore_mac(std::span<const uint8_t> derived, std::span<const uint8_t> ciphertext) {
  Keccak256 h;
  // Only bytes 16..31 of the derived key enter the MAC, while bytes 0..15 are the cipher key, so
  // the two roles never share bytes.
  h.update(derived.subspan(16, 16));
  h.update(ciphertext);
  return h.finish();
}

std::optional<uint64_t> unsigned_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A missing member and one of the wrong JSON type are treated alike, as absent.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::optional<std::vector<uint8_t>> hex_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return hex::decode(it->get_ref<const std::string&>());
}

bool has_all(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (!object.contains(key)) return false;
  return true;
}

// Derives the key the parameters describe: the PBKDF2 form when its four members are there,
// otherwise scrypt with N rounded down to a power of two.
std::expected<SecretBytes, std::string> derive(const Json& params, std::span<const uint8_t> password) {
  if (!params.is_object()) return Fail("kdfparams is not an object");
  const auto dklen = unsigned_member(params, "dklen");
  const auto salt = hex_member(params, "salt");
  if (!dklen || !salt) return Fail("kdfparams lacks dklen or salt");
  // Two halves of 16 bytes are used; more than a few kilobytes is no keystore.
  if (*dklen < kDerivedBytes || *dklen > 4096) return Fail("derived key length out of range");
  SecretBytes derived(static_cast<size_t>(*dklen));
  // The form is chosen by which members are present; the kdf name was only checked to be one of
  // the two.
  if (has_all(params, {"c", "dklen", "prf", "salt"})) {
    const auto c = unsigned_member(params, "c");
    if (!c || *c == 0 || *c > kMaxPbkdf2Iterations) return Fail("pbkdf2 iteration count out of range");
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                          salt->data(), static_cast<int>(salt->size()), static_cast<int>(*c), EVP_sha256(),
                          static_cast<int>(derived.size()), derived.data()) != 1)
      return Fail("pbkdf2 failed");
    return derived;
  }
  const auto n = unsigned_member(params, "n");
  const auto r = unsigned_member(params, "r");
  const auto p = unsigned_member(params, "p");
  if (!n || !r || !p || *n == 0) return Fail("scrypt parameters missing");
  // bit_floor rounds a non-power-of-two N down, so 10000 becomes 8192.
  const uint64_t cost = std::bit_floor(*n);
  // p counts both the passes over N and a buffer of 128·r bytes each: bounding the product bounds
  // the time as well as the memory.
  if (*r == 0 || *r > UINT32_MAX || *p == 0 || *p > UINT32_MAX || cost > kMaxScryptBytes / 128 / *r / *p)
    return Fail("scrypt parameters out of range");
  if (!scrypt_derive(password, *salt, cost, static_cast<uint32_t>(*r), static_cast<uint32_t>(*p), derived))
    return Fail("scrypt rejected its parameters");
  return derived;
}

}  // namespace

bool scrypt_derive(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint64_t n, uint32_t r,
                   uint32_t p, SecretBytes& out) {
  // An empty span may hold a null pointer, which libsodium refuses even for a length of zero.
  static const uint8_t kNothing = 0;
  const uint8_t* password_bytes = password.empty() ? &kNothing : password.data();
  const uint8_t* salt_bytes = salt.empty() ? &kNothing : salt.data();
  // Returns true only when libsodium reports 0. out must already have the wanted length, since its
  // size sets how many bytes are derived.
  return crypto_pwhash_scryptsalsa208sha256_ll(password_bytes, password.size(), salt_bytes, salt.size(), n, r, p,
                                               out.data(), out.size()) == 0;
}

KeystoreInputs fresh_keystore_inputs() {
  KeystoreInputs inputs;
  random_bytes(inputs.salt);
  random_bytes(inputs.iv);
  inputs.uuid = uuid_v4();
  return inputs;
}

std::string seal_keystore(std::span<const uint8_t> secret, std::span<const uint8_t> password,
                          const KeystoreInputs& inputs) {
  SecretBytes derived(kDerivedBytes);
  // The parameters are fixed, so a failure here is a broken invariant and throws instead of
  // returning an error.
  if (!scrypt_derive(password, inputs.salt, kWriteN, kWriteR, kWriteP, derived))
    throw BrokenInvariant("scrypt with the fixed keystore parameters failed");
  std::vector<uint8_t> ciphertext(secret.size());
  if (!aes128_ctr(derived.span().first(16), inputs.iv, secret, ciphertext.data()))
    throw BrokenInvariant("AES-128-CTR set-up failed");
  const Hash256 mac = keystore_mac(derived.span(), ciphertext);
  // Built by concatenation: every inserted value is hex or the uuid, and the kdfparams repeat the
  // constants used above.
  return R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":")" + hex::encode(inputs.iv) +
         R"("},"ciphertext":")" + hex::encode(ciphertext) +
         R"(","kdf":"scrypt","kdfparams":{"dklen":32,"n":8192,"p":1,"r":8,"salt":")" + hex::encode(inputs.salt) +
         R"("},"mac":")" + hex::encode(mac) + R"("},"id":")" + inputs.uuid + R"(","version":3})";
}

std::expected<void, std::string> write_keystore(const std::filesystem::path& file, std::span<const uint8_t> secret,
                                                std::span<const uint8_t> password) {
  const std::string text = seal_keystore(secret, password, fresh_keystore_inputs());
  // The file's name in its folder must be on disk before a registry names it.
  auto written = files::atomic_write(file, text, {.private_mode = true, .report_folder_flush = true});
  // Failures carry the kIo error code as a prefix.
  if (!written) return Fail(std::string(error_code::kIo) + ": " + written.error());
  return {};
}

std::expected<SecretBytes, std::string> open_keystore(std::string_view text, std::span<const uint8_t> password) {
  const Json doc = json_depth::parse<Json>(text);
  if (doc.is_discarded() || !doc.is_object()) return Fail("not a JSON object");
  const auto version = unsigned_member(doc, "version");
  // Any version from 0 to 255 with a string id passes this check.
  if (!version || *version > 255 || !doc.contains("id") || !doc["id"].is_string()) return Fail("not a keystore");
  // Some writers (ethers among them) spell the member "Crypto".
  auto crypto = doc.find("crypto");
  if (crypto == doc.end()) crypto = doc.find("Crypto");
  if (crypto == doc.end() || !crypto->is_object()) return Fail("no crypto member");
  const auto& c = *crypto;
  if (!c.contains("cipher") || !c["cipher"].is_string() || !c.contains("kdf") || !c["kdf"].is_string() ||
      !c.contains("cipherparams") || !c["cipherparams"].is_object() || !c.contains("kdfparams"))
    return Fail("crypto member incomplete");
  const std::string& kdf = c["kdf"].get_ref<const std::string&>();
  if (kdf != "scrypt" && kdf != "pbkdf2") return Fail("unknown kdf");
  const auto iv = hex_member(c["cipherparams"], "iv");
  const auto ciphertext = hex_member(c, "ciphertext");
  const auto mac = hex_member(c, "mac");
  if (!iv || !ciphertext || !mac) return Fail("iv, ciphertext or mac missing or not hex");
  // Any IV of 16 bytes or more is accepted; only its first 16 bytes are used.
  if (iv->size() < 16) return Fail("iv shorter than 16 bytes");
  if (mac->size() != 32) return Fail("mac is not 32 bytes");
  auto derived = derive(c["kdfparams"], password);
  if (!derived) return Fail(derived.error());
  // The MAC is checked before anything is decrypted, and sodium_memcmp takes the same time
  // wherever the bytes differ. A wrong password therefore fails as "MAC mismatch".
  const Hash256 expected = keystore_mac(derived->span(), *ciphertext);
  if (sodium_memcmp(expected.data(), mac->data(), expected.size()) != 0) return Fail("MAC mismatch");
  // The length is checked after the MAC, so a ciphertext of another length with a correct MAC
  // fails as "key is not 32 bytes".
  if (ciphertext->size() != 32) return Fail("key is not 32 bytes");
  SecretBytes secret(ciphertext->size());
  if (!aes128_ctr(derived->span().first(16), std::span(*iv).first(16), *ciphertext, secret.data()))
    return Fail("AES-128-CTR set-up failed");
  return secret;
}

}  // namespace vz::wallet
