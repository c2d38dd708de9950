#pragma once
// Whole-file reads and writes that report failures as text, and an atomic replace.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vz::files {

// The system's message for an errno value, followed by " (os error N)".
std::string os_error_text(int err);

std::expected<std::string, std::string> read_file(const std::filesystem::path& path);
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

struct AtomicOptions {
  bool private_mode = false;  // create the file 0600
};

// Writes to a temporary file in the same folder, flushes it to disk and renames it over `path`.
// On any failure the old file is left as it was and the temporary file is removed.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              AtomicOptions options = {});

// Creates the folder and its parents; with private_mode the last folder is made 0700.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir, bool private_mode = false);

// The user's home folder: $HOME, else the password database; empty when neither knows.
std::filesystem::path home_dir();

}  // namespace vz::files
