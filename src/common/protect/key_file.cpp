/*
 * Reads and creates the per-user key file. An absent file is not an error, but a file of the wrong
 * size is. Creation writes a fresh random key in private mode without replacing an existing file,
 * and when that fails it reads back whatever is there.
 */
#include "common/protect/key_file.hpp"

#include "common/files.hpp"
#include "common/protect.hpp"
#include "common/random.hpp"

namespace vz::protect {

std::expected<std::optional<SecretBytes>, std::string> read_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  // If the existence check itself fails, the read below reports the error.
  if (!std::filesystem::exists(path, ec) && !ec) return std::optional<SecretBytes>{};
  auto bytes = files::read_regular_file(path, kKeyBytes);
  if (!bytes) return std::unexpected("read " + path.string() + ": " + bytes.error());
  SecretBytes key{std::string_view(*bytes)};
  // The plain copy is zeroed, so only the `SecretBytes` keeps the key.
  memzero(bytes->data(), bytes->size());
  if (key.size() != kKeyBytes) return std::unexpected("the data protection key file " + path.string() + " holds no key");
  return std::optional<SecretBytes>(std::move(key));
}

std::expected<SecretBytes, std::string> create_key_file(const std::filesystem::path& path) {
  SecretBytes key(kKeyBytes);
  random_bytes(key.span());
  auto written = files::atomic_write(path, key.view(), {.private_mode = true, .keep_existing = true});
  if (written) return key;
  // Made by another process meanwhile: its key is the one to use (and a file that holds none is
  // reported).
  auto existing = read_key_file(path);
  if (!existing) return std::unexpected(existing.error());
  // Another process wrote the file first, so its key is returned.
  if (*existing) return std::move(**existing);
  return std::unexpected("write " + path.string() + ": " + written.error());
}

}  // namespace vz::protect
