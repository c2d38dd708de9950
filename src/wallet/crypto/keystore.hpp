#pragma once
// Keystore files: Web3 Secret Storage version 3. Written with scrypt (N = 8192, r = 8, p = 1),
// AES-128-CTR and a Keccak-256 MAC; read with scrypt or PBKDF2-HMAC-SHA-256.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::wallet {

// What one keystore is sealed with; `fresh_keystore_inputs` draws them from the system generator.
struct KeystoreInputs {
  std::array<uint8_t, 32> salt;
  std::array<uint8_t, 16> iv;
  std::string uuid;
};
KeystoreInputs fresh_keystore_inputs();

// The compact JSON text of a keystore sealing the 32-byte secret under the password.
std::string seal_keystore(std::span<const uint8_t> secret, std::span<const uint8_t> password,
                          const KeystoreInputs& inputs);

// Seals with fresh inputs and writes the file (0600) whole: through a temporary file renamed over
// any file of that name, flushing it and its folder to disk. A file error is "IO: " followed by
// the system's text.
std::expected<void, std::string> write_keystore(const std::filesystem::path& file, std::span<const uint8_t> secret,
                                                std::span<const uint8_t> password);

// scrypt (RFC 7914) into `out`, whose size is the output length; false when scrypt refuses the
// parameters (N must be a power of two above 1).
bool scrypt_derive(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint64_t n, uint32_t r,
                   uint32_t p, SecretBytes& out);

// Work limits for derivation parameters read from a file: scrypt may use at most 1 GiB
// (128·r·N·p: its memory, and its time, since each of the p passes fills 128·r·N bytes), PBKDF2 at
// most 10,000,000 iterations.
inline constexpr uint64_t kMaxScryptBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxPbkdf2Iterations = 10'000'000;

// A keystore file is read whole only up to this size; this program writes 436 bytes, other
// writers somewhat more.
inline constexpr size_t kMaxKeystoreFileBytes = 64 << 10;

// The secret a keystore text holds, or why it cannot be had (not a keystore, parameters out of
// bounds, MAC mismatch...). The reason is for tests and callers' own codes, never for the log.
std::expected<SecretBytes, std::string> open_keystore(std::string_view text, std::span<const uint8_t> password);

}  // namespace vz::wallet
