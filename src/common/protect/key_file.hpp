#pragma once
// The key file: the per-user key where no Secret Service keeps it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::protect {

inline constexpr std::string_view kKeyFile = "protect.key";

// The key the file holds; nothing when there is no file. A file that holds no key is an error.
std::expected<std::optional<SecretBytes>, std::string> read_key_file(const std::filesystem::path& path);

// Writes a new key file without ever replacing one: another process may have made it meanwhile,
// and then its key is the one to use.
std::expected<SecretBytes, std::string> create_key_file(const std::filesystem::path& path);

}  // namespace vz::protect
