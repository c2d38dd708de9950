/*
 * Seals a payload into a .wxk container file as it arrives. SealingWriter gathers bytes into a
 * piece of kChunkSize, seals each full piece as layer 0 and appends it to an atomic file. That
 * file is opened lazily on the first sealed piece, starting with a zeroed reservation of
 * header_size_ + 8 bytes. finish() wraps the layer key for the recipients when the key is not
 * stored, seals the last piece and appends the tail of the encoded file. It then fills the header
 * and chunk count into the reservation and commits. Any file failure records its text and drops
 * the file, and later opens repeat that text instead of retrying.
 */
#include "convert/seal.hpp"

#include <algorithm>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "convert/containers.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace vz::convert {

using namespace zaduzored;

// Trims the text and removes every leading "0x", so "0x0xab…" decodes from "ab…". It fails on bad
// hex or on any length other than kKeySize.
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

// One envelope of `key` per recipient, in order; the first bad public key ends it.
std::expected<std::vector<WrappedKey>, std::string> wrap_for(const SecretBytes& key,
                                                             const std::vector<Recipient>& recipients) {
  // Each envelope seals the same content key to one recipient's public key. The vector keeps the
  // recipients' order.
  std::vector<WrappedKey> envelopes;
  for (const Recipient& r : recipients) {
    auto pub = parse_public_key(r.pubkey);
    if (!pub) return std::unexpected(std::move(pub).error());
    auto envelope = seal_envelope(key.span(), *pub);
    if (!envelope) return std::unexpected(std::move(envelope).error());
    envelopes.push_back(std::move(*envelope));
  }
  return envelopes;
}

}  // namespace

// Exactly one recipient gives a single-wallet policy. Any other count, zero included, gives an
// allowlist in recipient order.
AccessPolicy gated_access(const std::vector<Recipient>& recipients) {
  if (recipients.size() == 1) return WalletAccess{recipients.front().wallet};
  AllowlistAccess list;
  for (const Recipient& r : recipients) list.wallets.push_back(r.wallet);
  return list;
}

namespace {

// Little-endian: 258 gives the bytes 02 01 00 00 00 00 00 00.
std::string u64_bytes(uint64_t v) {
  std::string out(8, '\0');
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// A view over the same bytes, not a copy: it is valid only while `bytes` lives.
std::string_view text_of(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The recipients a gated policy names, each of whom gets a wrapped key.
uint64_t recipients_named(const AccessPolicy& access) {
  // Open access and any other policy name nobody, so they count 0 envelopes.
  if (std::holds_alternative<WalletAccess>(access)) return 1;
  if (const auto* allow = std::get_if<AllowlistAccess>(&access)) return allow->wallets.size();
  return 0;
}

}  // namespace

std::string container_too_large_text() {
  return "container would be larger than " + std::to_string(kMaxContainerBytes) + " bytes, the largest the player opens";
}

// envelopes_ is known up front, from the policy rather than from the recipients given to finish(),
// so admit() can size the finished file before any bytes arrive. A stored key means no envelopes.
SealingWriter::SealingWriter(std::string path, std::string_view extension, AccessPolicy access, bool store_key,
                             bool user_output)
    : path_(std::move(path)),
      user_output_(user_output),
      sealer_({"audio/" + std::string(extension)}, derive_layer_keys(1), access),
      store_key_(store_key),
      envelopes_(store_key ? 0 : recipients_named(access)) {
  // The piece never grows past kChunkSize, so this one reservation is enough.
  piece_.reserve(kChunkSize);
  // A header that cannot be encoded fails when the file is opened.
  if (auto header = encode_wxk_header(sealer_.header())) header_size_ = header->size();
}

// Sizes the whole finished file from the header size, the payload length, the chunk size, whether
// the key is stored and the envelope count, then compares it with kMaxContainerBytes.
std::expected<void, std::string> SealingWriter::admit(uint64_t payload_bytes) const {
  if (wxk_file_size(header_size_, payload_bytes, kChunkSize, store_key_, envelopes_) > kMaxContainerBytes)
    return std::unexpected(container_too_large_text());
  return {};
}

// Dropping the writer before commit means nothing is renamed over `path`. The saved text makes
// every later open_file() fail the same way.
std::expected<void, std::string> SealingWriter::failed(std::string text) {
  write_failure_ = text;
  file_.reset();
  return std::unexpected(std::move(text));
}

// header_size_ is recomputed here so the reservation matches the header that finish() writes into
// it.
std::expected<void, std::string> SealingWriter::open_file() {
  if (file_) return {};
  if (write_failure_) return std::unexpected(*write_failure_);
  auto header = encode_wxk_header(sealer_.header());
  if (!header) return std::unexpected(std::move(header).error());
  header_size_ = header->size();
  auto file = files::AtomicWriter::create(path_, {.follow_link = user_output_});
  if (!file) return failed(std::move(file).error());
  file_.emplace(std::move(*file));
  // The root and the counts are not known yet: room is kept for them.
  if (auto written = file_->write(std::string(header_size_ + 8, '\0')); !written) return failed(written.error());
  return {};
}

// Opening the file on demand means a writer that never seals a piece creates no file.
std::expected<void, std::string> SealingWriter::seal_piece() {
  if (auto opened = open_file(); !opened) return opened;
  const SealedChunk chunk = sealer_.seal(0, as_bytes(piece_));
  piece_.clear();
  if (auto written = file_->write(text_of(encode_wxk_chunk(chunk))); !written) return failed(written.error());
  return {};
}

// The check covers the running total plus this payload before any byte of it is taken. A refused
// write therefore leaves payload_bytes_ and the piece as they were.
std::expected<void, std::string> SealingWriter::write(std::string_view payload) {
  if (auto fits = admit(payload_bytes_ + payload.size()); !fits) {
    file_.reset();  // what was written goes with its unfinished file
    return fits;
  }
  payload_bytes_ += payload.size();
  while (!payload.empty()) {
    // With 200000 bytes held and 100000 arriving, 62144 bytes fill the piece, it is sealed, and
    // the remaining 37856 start the next one.
    const size_t take = std::min(kChunkSize - piece_.size(), payload.size());
    piece_.append(payload.substr(0, take));
    payload.remove_prefix(take);
    if (piece_.size() == kChunkSize) {
      if (auto sealed = seal_piece(); !sealed) return sealed;
    }
  }
  return {};
}

// When the key is stored, the recipients are ignored and the file carries no envelopes.
std::expected<void, std::string> SealingWriter::finish(const std::vector<Recipient>& recipients) {
  std::vector<WrappedKey> envelopes;
  if (!store_key_) {
    // Wrapping comes first, so a bad public key fails before the last piece is sealed or anything
    // more is written.
    auto wrapped = wrap_for(sealer_.layer_key(0), recipients);
    if (!wrapped) return std::unexpected(std::move(wrapped).error());
    envelopes = std::move(*wrapped);
  }
  // An empty payload is one empty chunk.
  if (!piece_.empty() || sealer_.chunks_sealed() == 0) {
    if (auto sealed = seal_piece(); !sealed) return sealed;
  }
  // Read before sealer_.finish(), which the encoding below consumes.
  const uint64_t chunks = sealer_.chunks_sealed();
  std::optional<SecretBytes> stored;
  if (store_key_) stored = sealer_.layer_key(0);
  auto whole = encode_wxk_file(WxkFile{sealer_.finish(), std::move(stored), std::move(envelopes)});
  if (!whole) return std::unexpected(std::move(whole).error());
  const std::string_view bytes = text_of(*whole);
  // Appends the encoded bytes that follow the reserved header and count. The chunks already
  // written stay in place.
  if (auto written = file_->write(bytes.substr(header_size_ + 8)); !written) return failed(written.error());
  // The header is written over the zeroed reservation, and the count goes just after it.
  if (auto written = file_->write_at(0, bytes.substr(0, header_size_)); !written) return failed(written.error());
  if (auto written = file_->write_at(header_size_, u64_bytes(chunks)); !written) return failed(written.error());
  // Only the commit renames the file into place at `path`.
  if (auto done = file_->commit(); !done) return failed(done.error());
  file_.reset();
  return {};
}

}  // namespace vz::convert
