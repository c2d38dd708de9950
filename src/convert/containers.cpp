#include "convert/containers.hpp"

#include <variant>

#include "common/files.hpp"
#include "common/text.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"

namespace vz::convert {

using namespace zaduzored;

std::expected<std::string, std::string> read_container_bytes(const std::string& path) {
  auto bytes = files::read_regular_file(path, kMaxContainerBytes);
  if (!bytes) return std::unexpected("read " + path + ": " + bytes.error());
  return bytes;
}

std::expected<WxkFile, std::string> read_wxk_file(const std::string& path) {
  auto bytes = read_container_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  auto file = decode_wxk_file(as_bytes(*bytes));
  if (!file) return std::unexpected("not a valid .wxk: " + file.error());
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

}  // namespace

std::expected<WxkInfo, std::string> inspect_wxk(ByteView bytes) {
  auto file = decode_wxk_file(bytes);
  if (!file) return std::unexpected("not a valid .wxk: " + file.error());
  const Header& header = file->container.header;
  WxkInfo info;
  std::visit(AccessOf{info}, header.access);
  info.codec = header.layers.empty() ? "" : header.layers.front().codec;
  info.chunk_count = header.chunk_count;
  info.open = file->key.has_value();
  info.envelope = !file->recipients.empty();
  return info;
}

std::expected<Plaintext, std::string> decrypt_all_chunks(const SealedContainer& container, ByteView key) {
  auto joined = open_all_chunks(container, key);
  if (!joined) return std::unexpected(std::string(kCannotDecrypt));
  return std::make_shared<const std::vector<uint8_t>>(std::move(*joined));
}

std::expected<SecretBytes, std::string> key_from_signature(const WxkFile& file, const SecretBytes& signature) {
  // The trimmed copy is key material too: it lives in a buffer that is zeroed when dropped.
  const SecretBytes trimmed(text::trim(signature.view()));
  for (const WrappedKey& envelope : file.recipients) {
    if (auto key = open_envelope_with_text(envelope, trimmed.view())) return std::move(*key);
  }
  return std::unexpected(std::string(kNotARecipient));
}

}  // namespace vz::convert
