#include "zaduzored-idod/src/wxk.hpp"

#include <algorithm>
#include <cstring>

#include "common/invariant.hpp"
#include "common/text.hpp"

namespace zaduzored {
namespace {

// ---------------------------------------------------------------------------------------------
// Encoding. One walk over the record serves twice: first with a counter for the exact size,
// then with a writer into a buffer of that size.

class SizeCounter {
 public:
  void bytes(const uint8_t*, size_t n) { size += n; }
  size_t size = 0;
};

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void bytes(const uint8_t* p, size_t n) {
    if (n == 0) return;
    if (n > out_.size() - pos_) vz::broken_invariant("wxk encoder wrote past its computed size");
    std::memcpy(out_.data() + pos_, p, n);
    pos_ += n;
  }
  size_t written() const { return pos_; }

 private:
  Bytes& out_;
  size_t pos_ = 0;
};

template <class Out>
void put_le(Out& out, uint64_t value, size_t width) {
  uint8_t b[8];
  for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  out.bytes(b, width);
}
template <class Out>
void put_u8(Out& out, uint8_t v) { put_le(out, v, 1); }
template <class Out>
void put_u16(Out& out, uint16_t v) { put_le(out, v, 2); }
template <class Out>
void put_u32(Out& out, uint32_t v) { put_le(out, v, 4); }
template <class Out>
void put_u64(Out& out, uint64_t v) { put_le(out, v, 8); }
template <class Out>
void put_raw(Out& out, ByteView b) { out.bytes(b.data(), b.size()); }
template <class Out>
void put_bytes(Out& out, ByteView b) {
  put_u64(out, b.size());
  put_raw(out, b);
}
template <class Out>
void put_text(Out& out, std::string_view s) { put_bytes(out, as_bytes(s)); }

template <class Out>
void put_access(Out& out, const AccessPolicy& access) {
  put_u32(out, static_cast<uint32_t>(access.index()));
  if (const auto* wallet = std::get_if<WalletAccess>(&access)) {
    put_text(out, wallet->wallet);
  } else if (const auto* allow = std::get_if<AllowlistAccess>(&access)) {
    put_u64(out, allow->wallets.size());
    for (const std::string& w : allow->wallets) put_text(out, w);
  } else if (const auto* any = std::get_if<AnyWalletAccess>(&access)) {
    put_u8(out, any->wallet ? 1 : 0);
    if (any->wallet) put_text(out, *any->wallet);
  } else {
    const auto& open = std::get<OpenAccess>(access);
    put_u32(out, static_cast<uint32_t>(open.mode));
    put_u8(out, open.key ? 1 : 0);
    if (open.key) put_raw(out, open.key->span());
  }
}

template <class Out>
void put_header(Out& out, const Header& h) {
  put_u16(out, h.version);
  put_u32(out, static_cast<uint32_t>(h.mode));
  put_text(out, h.id);
  put_raw(out, h.nonce_prefix);
  put_u64(out, h.layers.size());
  for (const LayerSpec& layer : h.layers) {
    put_u64(out, layer.id);
    put_text(out, layer.codec);
  }
  put_access(out, h.access);
  put_raw(out, h.merkle_root);
  put_u64(out, h.chunk_count);
}

template <class Out>
void put_chunk(Out& out, const SealedChunk& chunk) {
  put_u64(out, chunk.layer);
  put_u64(out, chunk.index);
  put_u64(out, chunk.seq);
  put_bytes(out, chunk.ct);
}

// The exact bytes `put` writes, in one allocation.
template <class Put>
Bytes encoded(Put put) {
  SizeCounter counter;
  put(counter);
  Bytes out(counter.size);
  Writer writer(out);
  put(writer);
  if (writer.written() != out.size()) vz::broken_invariant("wxk encoder wrote less than its computed size");
  return out;
}

std::optional<std::string> access_key_error(const AccessPolicy& access) {
  if (const auto* open = std::get_if<OpenAccess>(&access); open && open->key && open->key->size() != kKeySize) {
    return "access key must be 32 bytes";
  }
  return std::nullopt;
}

template <class Out>
void put_file(Out& out, const WxkFile& file) {
  const SealedContainer& c = file.container;
  put_header(out, c.header);
  put_u64(out, c.chunks.size());
  for (const SealedChunk& chunk : c.chunks) put_chunk(out, chunk);
  put_u64(out, c.proofs.size());
  for (const Proof& proof : c.proofs) {
    put_u64(out, proof.size());
    for (const MerkleNode& node : proof) {
      put_raw(out, node.hash);
      put_u8(out, node.right ? 1 : 0);
    }
  }
  put_u8(out, file.key ? 1 : 0);
  if (file.key) put_raw(out, file.key->span());
  put_u64(out, file.recipients.size());
  for (const WrappedKey& w : file.recipients) {
    put_raw(out, w.eph_pub);
    put_raw(out, w.nonce);
    put_bytes(out, w.ct);
  }
}

// ---------------------------------------------------------------------------------------------
// Decoding. The reader keeps the first error; after it every read yields zeros and consumes
// nothing, and every list loop stops, so a failed decode ends after at most one more step.

constexpr std::string_view kEof = "io error: unexpected end of file";

// The first UTF-8 fault the way the format's error texts name it: the length of the invalid
// sequence or an incomplete sequence at the end, with its start index in the text.
std::string utf8_error_text(const vz::text::Utf8Fault& fault) {
  const std::string at = " from index " + std::to_string(fault.index);
  if (fault.length == 0) return "string is not valid utf8: incomplete utf-8 byte sequence" + at;
  return "string is not valid utf8: invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes" + at;
}

// Where the reader's bytes come from: `size` bytes of a source, of which it takes exactly what
// it asks for or reports that they ran out.
class Input {
 public:
  Input(WxkSource& source, uint64_t size) : source_(source), remaining_(size) {}

  uint64_t remaining() const { return remaining_; }
  bool take(std::span<uint8_t> out) {
    if (out.size() > remaining_) return false;
    const size_t got = out.empty() ? 0 : source_.read(out);
    remaining_ -= got;
    if (got == out.size()) return true;
    remaining_ = 0;  // the source ended early or failed: nothing more is read
    return false;
  }

 private:
  WxkSource& source_;
  uint64_t remaining_;
};

class Reader {
 public:
  explicit Reader(Input& in) : in_(in) {}

  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }
  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }
  uint64_t remaining() const { return in_.remaining(); }

  void raw(std::span<uint8_t> out) {
    if (!ok()) return;
    if (!in_.take(out)) fail(std::string(kEof));
  }
  uint64_t le(size_t width) {
    uint8_t b[8] = {};
    raw({b, width});
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t{b[i]} << (8 * i);
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64() { return le(8); }

  bool boolean() {
    const uint8_t b = u8();
    if (b > 1) fail("invalid u8 while decoding bool, expected 0 or 1, found " + std::to_string(b));
    return b == 1;
  }
  // The tag of an optional value: true when the value follows.
  bool present() {
    const uint8_t b = u8();
    if (b > 1) fail("tag for enum is not valid, found " + std::to_string(b));
    return b == 1;
  }
  uint32_t variant(uint32_t count) {
    const uint32_t v = u32();
    if (ok() && v >= count) {
      fail("invalid value: integer `" + std::to_string(v) + "`, expected variant index 0 <= i < " +
           std::to_string(count));
    }
    return v;
  }

  // The length of a byte string, once the bytes left can hold it.
  std::optional<size_t> byte_string_length() {
    const uint64_t len = u64();
    if (!ok()) return std::nullopt;
    if (len > remaining()) {
      fail(std::string(kEof));
      return std::nullopt;
    }
    return static_cast<size_t>(len);
  }
  Bytes byte_string() {
    const std::optional<size_t> len = byte_string_length();
    if (!len) return {};
    Bytes out(*len);
    raw(out);
    return out;
  }
  // Appends a byte string's next `n` bytes (known to be there) to `out`.
  void append(Bytes& out, size_t n) {
    if (!ok() || n == 0) return;
    const size_t at = out.size();
    out.resize(at + n);
    raw(std::span(out).subspan(at));
  }
  std::string text() {
    const uint64_t len = u64();
    if (!ok()) return {};
    if (len > remaining()) {
      fail("io error: ");
      return {};
    }
    std::string out(static_cast<size_t>(len), '\0');
    raw({reinterpret_cast<uint8_t*>(out.data()), out.size()});
    if (!ok()) return {};
    if (const std::optional<vz::text::Utf8Fault> fault = vz::text::first_utf8_fault(out)) {
      fail(utf8_error_text(*fault));
      return {};
    }
    return out;
  }

  // Room to reserve for a list that declares `count` elements of at least `min_encoded` bytes
  // each: never more than the bytes left could hold, and never more than 1 MiB of elements.
  template <class T>
  size_t reserve_hint(uint64_t count, size_t min_encoded) const {
    return static_cast<size_t>(
        std::min<uint64_t>({count, remaining() / min_encoded, kMaxPreallocation / sizeof(T)}));
  }

 private:
  Input& in_;
  std::optional<std::string> error_;
};

// Reads a list: its count, then elements by `read_one` until the count is reached or a read fails.
template <class T, class ReadOne>
std::vector<T> read_list(Reader& r, size_t min_encoded, ReadOne read_one) {
  const uint64_t count = r.u64();
  std::vector<T> out;
  if (!r.ok()) return out;
  out.reserve(r.reserve_hint<T>(count, min_encoded));
  for (uint64_t i = 0; i < count && r.ok(); ++i) out.push_back(read_one());
  return out;
}

vz::SecretBytes read_key(Reader& r) {
  vz::SecretBytes key(kKeySize);
  r.raw(key.span());
  return key;
}

AccessPolicy read_access(Reader& r) {
  switch (r.variant(4)) {
    case 0:
      return WalletAccess{r.text()};
    case 1:
      return AllowlistAccess{read_list<std::string>(r, 8, [&] { return r.text(); })};
    case 2: {
      AnyWalletAccess any;
      if (r.present()) any.wallet = r.text();
      return any;
    }
    case 3: {
      OpenAccess open;
      open.mode = static_cast<OpenMode>(r.variant(3));
      if (r.present()) open.key = read_key(r);
      return open;
    }
    default:
      return OpenAccess{};  // the reader has already failed
  }
}

Header read_header(Reader& r) {
  Header h;
  h.version = r.u16();
  h.mode = static_cast<ContainerMode>(r.variant(2));
  h.id = r.text();
  r.raw(h.nonce_prefix);
  h.layers = read_list<LayerSpec>(r, 16, [&] {
    LayerSpec layer;
    layer.id = r.u64();
    layer.codec = r.text();
    return layer;
  });
  h.access = read_access(r);
  r.raw(h.merkle_root);
  h.chunk_count = r.u64();
  return h;
}

// The whole record: `read_chunks` reads the chunk list (count and chunks) into `file`.
template <class File, class ReadChunks>
std::expected<File, std::string> read_file(Reader& r, ReadChunks read_chunks) {
  File file;
  auto& c = file.container;
  c.header = read_header(r);
  read_chunks(c);
  // A header that counts more chunks than the file holds describes content that is not there, as
  // a file cut short does.
  if (r.ok() && c.header.chunk_count > c.chunks.size()) r.fail(std::string(kEof));
  c.proofs = read_list<Proof>(r, 8, [&] {
    return read_list<MerkleNode>(r, 33, [&] {
      MerkleNode node;
      r.raw(node.hash);
      node.right = r.boolean();
      return node;
    });
  });
  if (r.present()) file.key = read_key(r);
  file.recipients = read_list<WrappedKey>(r, 64, [&] {
    WrappedKey w;
    r.raw(w.eph_pub);
    r.raw(w.nonce);
    w.ct = r.byte_string();
    return w;
  });
  if (!r.ok()) return std::unexpected(*r.error());
  return file;
}

}  // namespace

uint64_t wxk_file_size(uint64_t header_bytes, uint64_t payload_bytes, uint64_t chunk_bytes, bool key_stored,
                       uint64_t envelopes) {
  const uint64_t chunks = std::max<uint64_t>(1, payload_bytes / chunk_bytes + (payload_bytes % chunk_bytes != 0));
  // Every proof climbs the whole tree: one step per halving of the level below, the odd node
  // paired with itself.
  uint64_t depth = 0;
  for (uint64_t level = chunks; level >= 2; level = (level + 1) / 2) ++depth;
  constexpr uint64_t kChunkFields = 4 * 8;                         // layer, index, sequence number, length
  constexpr uint64_t kProofStep = kHashSize + 1;                   // sibling hash and its side
  constexpr uint64_t kEnvelope = kKeySize + kNonceSize + 8 + kKeySize + kTagSize;  // key, nonce, length, sealed key
  return header_bytes + 8 + chunks * (kChunkFields + kTagSize) + payload_bytes + 8 + chunks * (8 + depth * kProofStep) +
         1 + (key_stored ? kKeySize : 0) + 8 + envelopes * kEnvelope;
}

std::expected<Bytes, std::string> encode_wxk_file(const WxkFile& file) {
  if (file.key && file.key->size() != kKeySize) return std::unexpected(std::string("content key must be 32 bytes"));
  if (auto error = access_key_error(file.container.header.access)) return std::unexpected(std::move(*error));
  return encoded([&](auto& out) { put_file(out, file); });
}

std::expected<Bytes, std::string> encode_wxk_header(const Header& header) {
  if (auto error = access_key_error(header.access)) return std::unexpected(std::move(*error));
  return encoded([&](auto& out) { put_header(out, header); });
}

Bytes encode_wxk_chunk(const SealedChunk& chunk) {
  return encoded([&](auto& out) { put_chunk(out, chunk); });
}

size_t ByteViewSource::read(std::span<uint8_t> out) {
  const size_t n = std::min(out.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::expected<WxkFile, std::string> decode_wxk_file(ByteView bytes) {
  ByteViewSource source(bytes);
  Input in(source, bytes.size());
  Reader r(in);
  return read_file<WxkFile>(r, [&](SealedContainer& c) {
    c.chunks = read_list<SealedChunk>(r, 32, [&] {
      SealedChunk chunk;
      chunk.layer = r.u64();
      chunk.index = r.u64();
      chunk.seq = r.u64();
      chunk.ct = r.byte_string();
      return chunk;
    });
  });
}

std::expected<PackedWxkFile, std::string> decode_wxk_packed(WxkSource& source, uint64_t size) {
  Input in(source, size);
  Reader r(in);
  return read_file<PackedWxkFile>(r, [&](PackedContainer& c) {
    // The bodies take up nearly all of the file; the bytes present bound the room, whatever the
    // chunk list declares.
    reserve_fresh(c.bodies, static_cast<size_t>(size));
    c.chunks = read_list<PackedChunk>(r, 32, [&] {
      PackedChunk chunk;
      chunk.layer = r.u64();
      chunk.index = r.u64();
      chunk.seq = r.u64();
      if (const std::optional<size_t> len = r.byte_string_length()) {
        chunk.tail_size = std::min(*len, kTagSize);
        chunk.body = *len - chunk.tail_size;
        r.append(c.bodies, chunk.body);
        r.raw(std::span(chunk.tail).first(chunk.tail_size));
      }
      return chunk;
    });
  });
}

}  // namespace zaduzored
