/*
 * Reads .wxk containers from disk and opens them. When fstat gives a size, read_wxk_for_opening
 * streams the file through FileSource into decode_wxk_packed; when it gives none, the whole file
 * is read into memory first. inspect_wxk_file summarizes the decoded header, decrypt_all_chunks
 * turns the opened chunks into shared plaintext, and key_from_signature tries the recipient
 * envelopes in turn.
 */
#include "convert/containers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <variant>

#include "common/files.hpp"
#include "common/text.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"

namespace vz::convert {

using namespace zaduzored;

namespace {

std::unexpected<std::string> not_valid_wxk(const std::string& decoder_error) {
  return std::unexpected("not a valid .wxk: " + decoder_error);
}

}  // namespace

// Puts the path in front of the file helper's error text, so read failures share one shape.
std::expected<std::string, std::string> read_container_bytes(const std::string& path) {
  auto bytes = files::read_regular_file(path, kMaxContainerBytes);
  if (!bytes) return std::unexpected("read " + path + ": " + bytes.error());
  return bytes;
}

namespace {

// A file read front to back through a small buffer for the fields between the sealed texts;
// a read at least as large as the buffer goes straight to its destination.
class FileSource final : public WxkSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}

  // First serves `out` from the buffer. Then it either reads straight into the rest, when the rest
  // is at least the buffer's 16384 bytes, or refills the buffer and copies from it. Example: a
  // 100-byte request on an empty buffer refills it and copies 100 bytes, keeping the remainder for
  // the next call. A short result means end of file or a read error; that error is kept and stops
  // further reads.
  size_t read(std::span<uint8_t> out) override {
    size_t done = from_buffer(out);
    while (done < out.size() && !error_) {
      const std::span<uint8_t> rest = out.subspan(done);
      if (rest.size() >= buffer_.size()) {
        const size_t n = read_some(rest);
        // Zero is end of file or a failed read; either way the request ends short.
        if (n == 0) break;
        done += n;
      } else {
        end_ = read_some(buffer_);
        at_ = 0;
        if (end_ == 0) break;
        done += from_buffer(rest);
      }
    }
    return done;
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  size_t from_buffer(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), end_ - at_);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }
  size_t read_some(std::span<uint8_t> out) {
    auto n = files::read_up_to(fd_, out.data(), out.size());
    if (!n) error_ = std::move(n).error();
    return n.value_or(0);
  }

  int fd_;
  std::array<uint8_t, 16384> buffer_;
  size_t at_ = 0, end_ = 0;
  std::optional<std::string> error_;
};

}  // namespace

std::expected<PackedWxkFile, std::string> read_wxk_for_opening(const std::string& path) {
  const auto refused = [&](const std::string& why) { return std::unexpected("read " + path + ": " + why); };
  auto opened = files::open_regular_file(path);
  if (!opened) return refused(opened.error());
  const int fd = *opened;
  struct stat st{};
  // An fstat failure also takes this path, and so does an empty regular file; the file is then
  // read again by path.
  if (::fstat(fd, &st) != 0 || st.st_size == 0) {
    // A file that states no size (as some virtual files do) is read whole first.
    ::close(fd);
    auto bytes = read_container_bytes(path);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    ByteViewSource source(as_bytes(*bytes));
    auto file = decode_wxk_packed(source, bytes->size());
    if (!file) return not_valid_wxk(file.error());
    return file;
  }
  // Checked before decoding, so an oversized file is refused without being read.
  if (static_cast<uint64_t>(st.st_size) > kMaxContainerBytes) {
    ::close(fd);
    return refused(files::larger_than_text(kMaxContainerBytes));
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FileSource source(fd);
  auto file = decode_wxk_packed(source, static_cast<uint64_t>(st.st_size));
  ::close(fd);
  // A read error goes before the decoder's error, since the decoder would otherwise report a
  // cut-short file as malformed.
  if (source.error()) return refused(*source.error());
  if (!file) return not_valid_wxk(file.error());
  return file;
}

namespace {

struct AccessOf {
  WxkInfo& info;
  void operator()(const WalletAccess& a) const {
    info.access = "wallet";
    info.wallet = a.wallet;
  }
  void operator()(const AllowlistAccess& a) const {
    info.access = "allowlist";
    info.wallets = a.wallets;
  }
  void operator()(const AnyWalletAccess&) const { info.access = "any-wallet"; }
  void operator()(const OpenAccess& a) const { info.access = a.mode == OpenMode::Password ? "password" : "open"; }
};

WxkInfo info_of(const Header& header, bool stores_key, bool has_envelopes) {
  WxkInfo info;
  std::visit(AccessOf{info}, header.access);
  // The codec is the first layer's, or empty when the header lists no layer.
  info.codec = header.layers.empty() ? "" : header.layers.front().codec;
  info.chunk_count = header.chunk_count;
  info.open = stores_key;
  info.envelope = has_envelopes;
  return info;
}

}  // namespace

std::expected<WxkInfo, std::string> inspect_wxk_file(const std::string& path) {
  auto file = read_wxk_for_opening(path);
  if (!file) return std::unexpected(std::move(file).error());
  // `open` means the file stores its key; `envelope` means it has at least one recipient.
  return info_of(file->container.header, file->key.has_value(), !file->recipients.empty());
}

std::expected<Plaintext, std::string> decrypt_all_chunks(PackedContainer&& container, ByteView key) {
  auto joined = open_all_chunks(std::move(container), key);
  // Any failure to open the chunks becomes the single kCannotDecrypt text.
  if (!joined) return std::unexpected(std::string(kCannotDecrypt));
  return std::make_shared<const std::vector<uint8_t>>(std::move(*joined));
}

std::expected<SecretBytes, std::string> key_from_signature(std::span<const WrappedKey> recipients,
                                                          const SecretBytes& signature) {
  // The trimmed copy is key material too: it lives in a buffer that is zeroed when dropped.
  const SecretBytes trimmed(text::trim(signature.view()));
  // The first envelope that opens gives the key. If none opens, including when the list is empty,
  // the answer is kNotARecipient.
  for (const WrappedKey& envelope : recipients) {
    if (auto key = open_envelope_with_text(envelope, trimmed.view())) return std::move(*key);
  }
  return std::unexpected(std::string(kNotARecipient));
}

}  // namespace vz::convert
