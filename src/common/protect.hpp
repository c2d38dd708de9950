#pragma once
// Per-user data protection for values kept at rest (the streaming token, the explorer key): each
// is sealed with XChaCha20-Poly1305 under a 32-byte per-user key and stored as "vzp1:" followed by
// base64 of the nonce and the sealed bytes.
//
// The key lives in the Secret Service (libsecret) where one answers; without one it lives in the
// file "protect.key" (0600) in the per-user data folder. A key file left from a time without a
// Secret Service moves into the service once one answers, so what it sealed stays readable.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::protect {

inline constexpr std::string_view kPrefix = "vzp1:";
inline constexpr std::size_t kKeyBytes = 32;

enum class KeyPlace { secret_service, key_file };

// The per-user key, created where it belongs on first use; `place` tells where it was found.
std::expected<SecretBytes, std::string> user_key(const std::filesystem::path& data_dir, KeyPlace* place = nullptr);

// Seals `clear` under the per-user key.
std::expected<std::string, std::string> seal(std::string_view clear, const std::filesystem::path& data_dir);

// Opens a stored value. A value without the prefix was written in clear text by an older version
// and is answered as it stands, without touching the key.
std::expected<SecretBytes, std::string> open(std::string_view stored, const std::filesystem::path& data_dir);

// The same under a given key.
std::string seal_with(std::span<const std::uint8_t> key, std::string_view clear);
std::expected<SecretBytes, std::string> open_with(std::span<const std::uint8_t> key, std::string_view stored);

}  // namespace vz::protect
