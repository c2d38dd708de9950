#include "common/protect.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/files.hpp"
#include "common/random.hpp"

namespace vz::protect {

namespace {

constexpr std::string_view kKeyFile = "protect.key";
constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view kAssociated = "vzp1";

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.daskora.vevozodid.DataProtection",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}
constexpr const char* kPurpose = "per-user-key";

std::string to_base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<SecretBytes> from_base64(std::string_view text, std::size_t max_bytes) {
  SecretBytes out(max_bytes);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  SecretBytes exact(std::span<const std::uint8_t>(out.data(), len));
  return exact;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// The Secret Service's answer: the key, no key yet, or no service.
enum class Lookup { found, absent, unavailable };

Lookup lookup_in_service(SecretBytes& key) {
  GError* raw = nullptr;
  gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &raw, "purpose", kPurpose, nullptr);
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (error) return Lookup::unavailable;
  if (text == nullptr) return Lookup::absent;
  auto bytes = from_base64(text, kKeyBytes + 3);
  secret_password_free(text);
  // Something else under our attributes is no key of ours: treat the service as unusable rather
  // than overwrite it.
  if (!bytes || bytes->size() != kKeyBytes) return Lookup::unavailable;
  key = std::move(*bytes);
  return Lookup::found;
}

bool store_in_service(const SecretBytes& key) {
  std::string text = to_base64(key.span());
  GError* raw = nullptr;
  const gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "VevoZodid data protection key",
                                                 text.c_str(), nullptr, &raw, "purpose", kPurpose, nullptr);
  memzero(text.data(), text.size());
  std::unique_ptr<GError, GErrorFree> error(raw);
  return ok && !error;
}

std::expected<std::optional<SecretBytes>, std::string> read_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::optional<SecretBytes>{};
  auto bytes = files::read_file(path);
  if (!bytes) return std::unexpected("read " + path.string() + ": " + bytes.error());
  SecretBytes key{std::string_view(*bytes)};
  memzero(bytes->data(), bytes->size());
  if (key.size() != kKeyBytes) return std::unexpected("the data protection key file " + path.string() + " holds no key");
  return std::optional<SecretBytes>(std::move(key));
}

// Writes a new key file without ever replacing one: another process may have made it meanwhile,
// and then its key is the one to use.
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

// One key look-up at a time in this process, so two first uses never make two keys.
std::mutex& key_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::expected<SecretBytes, std::string> user_key(const std::filesystem::path& data_dir, KeyPlace* place) {
  std::lock_guard lock(key_mutex());
  if (auto made = files::ensure_dir(data_dir, /*private_mode=*/true); !made) return std::unexpected(made.error());
  const std::filesystem::path file = data_dir / kKeyFile;

  SecretBytes key;
  const Lookup found = lookup_in_service(key);
  if (found == Lookup::found) {
    if (place) *place = KeyPlace::secret_service;
    return key;
  }
  if (found == Lookup::absent) {
    // The service answers but holds no key: a key file's key moves in, else a new key is made there.
    auto existing = read_key_file(file);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) {
      key = std::move(**existing);
    } else {
      key = SecretBytes(kKeyBytes);
      random_bytes(key.span());
    }
    if (store_in_service(key)) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      if (place) *place = KeyPlace::secret_service;
      return key;
    }
    if (*existing) {
      if (place) *place = KeyPlace::key_file;
      return key;
    }
  }
  if (place) *place = KeyPlace::key_file;
  auto existing = read_key_file(file);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return std::move(**existing);
  return create_key_file(file);
}

std::string seal_with(std::span<const std::uint8_t> key, std::string_view clear) {
  std::vector<std::uint8_t> out(kNonce + clear.size() + kTag);
  random_bytes(std::span(out.data(), kNonce));
  unsigned long long sealed_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonce, &sealed_len,
                                             reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                             reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                             kAssociated.size(), nullptr, out.data(), key.data());
  return std::string(kPrefix) + to_base64(out);
}

std::expected<SecretBytes, std::string> open_with(std::span<const std::uint8_t> key, std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::unexpected(std::string("not a protected value"));
  stored.remove_prefix(kPrefix.size());
  auto raw = from_base64(stored, stored.size());
  if (!raw || raw->size() < kNonce + kTag) return std::unexpected(std::string("not a protected value"));
  SecretBytes clear(raw->size() - kNonce - kTag);
  unsigned long long clear_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(clear.data(), &clear_len, nullptr, raw->data() + kNonce,
                                                 raw->size() - kNonce,
                                                 reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                                 kAssociated.size(), raw->data(), key.data()) != 0)
    return std::unexpected(std::string("the protected value does not open under this user's key"));
  return clear;
}

std::expected<std::string, std::string> seal(std::string_view clear, const std::filesystem::path& data_dir) {
  auto key = user_key(data_dir);
  if (!key) return std::unexpected(key.error());
  return seal_with(key->span(), clear);
}

std::expected<SecretBytes, std::string> open(std::string_view stored, const std::filesystem::path& data_dir) {
  if (!stored.starts_with(kPrefix)) return SecretBytes(stored);
  auto key = user_key(data_dir);
  if (!key) return std::unexpected(key.error());
  return open_with(key->span(), stored);
}

}  // namespace vz::protect
