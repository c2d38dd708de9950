#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vz::files {

// The per-user data folder under `home`: `home`/.vevozodid. It holds the wallets, the session,
// the key file and the demo container.
std::filesystem::path data_folder(const std::filesystem::path& home);

// The per-user data folder, created (0700) on each call; "no home directory" when `home` is empty.
// One whose mode cannot be set is used as it is (ensure_dir's `mode_kept`).
std::expected<std::filesystem::path, std::string> ensure_data_folder(const std::filesystem::path& home,
                                                                     std::string* mode_kept = nullptr);

// The same under the user's own home folder.
std::expected<std::filesystem::path, std::string> ensure_data_folder();

}  // namespace vz::files
