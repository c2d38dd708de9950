#include "convert/seal.hpp"

#include <algorithm>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace vz::convert {

using namespace zaduzored;

std::vector<ByteView> cut_chunks(ByteView payload) {
  std::vector<ByteView> pieces;
  pieces.reserve(payload.size() / kChunkSize + 1);
  for (size_t at = 0; at < payload.size(); at += kChunkSize)
    pieces.push_back(payload.subspan(at, std::min(kChunkSize, payload.size() - at)));
  if (pieces.empty()) pieces.push_back(payload.subspan(0, 0));
  return pieces;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  std::string_view digits = text::trim(text);
  while (digits.starts_with("0x")) digits.remove_prefix(2);
  auto bytes = hex::decode(digits);
  if (!bytes) return std::unexpected("invalid public key (expected hex)");
  if (bytes->size() != kKeySize) return std::unexpected("public key must be 32 bytes");
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

namespace {

std::expected<Bytes, std::string> seal_one_layer(ByteView payload, std::string_view extension, AccessPolicy access,
                                                 std::vector<SecretBytes> keys, std::optional<SecretBytes> stored,
                                                 std::vector<WrappedKey> envelopes) {
  ContainerSpec contents;
  contents.layers.push_back(LayerInput{"audio/" + std::string(extension), cut_chunks(payload)});
  contents.access = std::move(access);
  WxkFile file{seal_container(contents, keys), std::move(stored), std::move(envelopes)};
  return encode_wxk_file(file);
}

}  // namespace

std::expected<Bytes, std::string> seal_open_wxk(ByteView payload, std::string_view extension) {
  std::vector<SecretBytes> keys = derive_layer_keys(1);
  SecretBytes stored = keys.front();
  return seal_one_layer(payload, extension, OpenAccess{}, std::move(keys), std::move(stored), {});
}

std::expected<Bytes, std::string> seal_gated_wxk(ByteView payload, std::string_view extension,
                                                 const std::vector<Recipient>& recipients) {
  if (recipients.empty()) return std::unexpected("at least one recipient is required");
  std::vector<SecretBytes> keys = derive_layer_keys(1);
  AccessPolicy access;
  if (recipients.size() == 1) {
    access = WalletAccess{recipients.front().wallet};
  } else {
    AllowlistAccess list;
    for (const Recipient& r : recipients) list.wallets.push_back(r.wallet);
    access = std::move(list);
  }
  std::vector<WrappedKey> envelopes;
  for (const Recipient& r : recipients) {
    auto key = parse_public_key(r.pubkey);
    if (!key) return std::unexpected(std::move(key).error());
    auto envelope = seal_envelope(keys.front().span(), *key);
    if (!envelope) return std::unexpected(std::move(envelope).error());
    envelopes.push_back(std::move(*envelope));
  }
  return seal_one_layer(payload, extension, std::move(access), std::move(keys), std::nullopt, std::move(envelopes));
}

}  // namespace vz::convert
