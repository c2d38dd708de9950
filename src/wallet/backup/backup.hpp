#pragma once
// The backup file: the wallet list as compact JSON, compressed with zstd (level 19), sealed with
// XChaCha20-Poly1305 under an Argon2id key of the password, closed by a BLAKE3 trailer.
//
//   0  "ZOVEZADA"   8  version 0x01   9  salt (16)   25  nonce (24)   49  ciphertext + tag (n)
//   49 + n  BLAKE3 of everything before it (32)
//
// Bytes in, bytes out: no files, no vault. Key texts, plaintexts and keys live in secret buffers
// and are zeroed as soon as the next layer is made.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/secret.hpp"

namespace vz::wallet {

struct BackupWallet {
  std::string name;
  std::string kind;
  SecretBytes private_key_hex;  // 64 lower-case hex digits when written; as the file holds it when read
};

struct BackupFormat {
  std::string name = "ZoveZada";
  std::string ext = "zovezada";
};
VZ_RECORD(BackupFormat, name, ext)

inline constexpr size_t kBackupOverhead = 81;
// A payload that decompresses to more than this is taken as damaged.
inline constexpr size_t kMaxBackupPlaintext = size_t{16} << 20;

// Salt and nonce of one file, drawn fresh (salt first) by fresh_backup_seal.
struct BackupSeal {
  std::array<uint8_t, 16> salt;
  std::array<uint8_t, 24> nonce;
};
BackupSeal fresh_backup_seal();

// {"created_at":"…","wallets":[{"name":"…","kind":"…","private_key_hex":"…"}…]}
SecretBytes backup_body_json(const std::vector<BackupWallet>& wallets, std::string_view created_at);

// Encrypts an already compressed payload and frames it: magic, version, salt, nonce, ciphertext,
// trailer.
std::expected<std::vector<uint8_t>, std::string> seal_backup_payload(std::span<const uint8_t> compressed,
                                                                     std::span<const uint8_t> password,
                                                                     const BackupSeal& seal);

// "PASSWORD_TOO_SHORT" under 8 bytes; else the compressor's, the key derivation's or
// "encrypt failed".
std::expected<std::vector<uint8_t>, std::string> write_backup(const std::vector<BackupWallet>& wallets,
                                                              std::span<const uint8_t> password,
                                                              std::string_view created_at,
                                                              const BackupSeal& seal = fresh_backup_seal());

// "BAD_FILE", "NOT_ZOVEZADA", "BAD_VERSION", "CORRUPT" (all before any key is derived),
// "WRONG_PASSWORD", then the decompressor's and the JSON reader's texts.
std::expected<std::vector<BackupWallet>, std::string> read_backup(std::span<const uint8_t> data,
                                                                  std::span<const uint8_t> password);

// The wallets of a decrypted payload: decompressed into at most kMaxBackupPlaintext bytes, then
// read as the body. The last steps of read_backup.
std::expected<std::vector<BackupWallet>, std::string> open_backup_payload(std::span<const uint8_t> compressed);

}  // namespace vz::wallet
