#include "common/protect/key_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.hpp"
#include "common/protect.hpp"
#include "common/random.hpp"

namespace vz::protect {

std::expected<std::optional<SecretBytes>, std::string> read_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::optional<SecretBytes>{};
  auto bytes = files::read_regular_file(path, kKeyBytes);
  if (!bytes) return std::unexpected("read " + path.string() + ": " + bytes.error());
  SecretBytes key{std::string_view(*bytes)};
  memzero(bytes->data(), bytes->size());
  if (key.size() != kKeyBytes) return std::unexpected("the data protection key file " + path.string() + " holds no key");
  return std::optional<SecretBytes>(std::move(key));
}

std::expected<SecretBytes, std::string> create_key_file(const std::filesystem::path& path) {
  SecretBytes key(kKeyBytes);
  random_bytes(key.span());
  const std::filesystem::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + random_hex(6));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("write " + tmp.string() + ": " + files::os_error_text(errno));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  const int write_error = errno;
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(tmp.c_str());
    return std::unexpected("write " + tmp.string() + ": " + files::os_error_text(write_error));
  }
  const int linked = ::link(tmp.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(tmp.c_str());
  if (linked == 0) return key;
  if (link_error != EEXIST) return std::unexpected("write " + path.string() + ": " + files::os_error_text(link_error));
  auto existing = read_key_file(path);
  if (!existing) return std::unexpected(existing.error());
  if (!*existing) return std::unexpected("write " + path.string() + ": " + files::os_error_text(ENOENT));
  return std::move(**existing);
}

}  // namespace vz::protect
