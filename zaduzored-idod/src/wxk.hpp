#pragma once
// The .wxk file encoding: one WxkFile record, fields in declaration order with nothing between
// them; little-endian fixed-width integers, 64-bit lengths and counts, raw fixed-size arrays,
// one-byte booleans and optional-value tags, 32-bit variant numbers.
//
// The decoder trusts no length or count: it reads until the bytes run out and reserves room for
// at most 1 MiB ahead of what it has read (the packed form's chunk buffer excepted, which is
// bounded by the bytes the source holds). A header that counts more chunks than the chunk list
// holds is refused like a file cut short. Bytes after the last field are ignored.
#include <expected>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/secret.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/crypto.hpp"
#include "zaduzored-idod/src/envelope.hpp"

namespace zaduzored {

struct WxkFile {
  SealedContainer container;
  std::optional<vz::SecretBytes> key;  // the content key in the clear: open files only
  std::vector<WrappedKey> recipients;  // one envelope per recipient: gated files only
};

// The most the decoder reserves in advance for the elements of one list or byte string.
inline constexpr size_t kMaxPreallocation = size_t{1} << 20;

// The exact bytes of `file`, made in one allocation. Fails only for a key that is not 32 bytes.
std::expected<Bytes, std::string> encode_wxk_file(const WxkFile& file);
// The pieces of that encoding, for a file written as it is sealed: the header, which the file
// starts with, and one stored chunk (its layer, index and sequence number, then its sealed text
// with its length). The header fails as the file does for an access key that is not 32 bytes.
std::expected<Bytes, std::string> encode_wxk_header(const Header& header);
Bytes encode_wxk_chunk(const SealedChunk& chunk);

// The length of the file encode_wxk_file makes of a container of one layer whose header encodes
// to `header_bytes`: `payload_bytes` cut into chunks of `chunk_bytes` (one empty chunk for no
// payload), the content key stored or not, and `envelopes` wrapped keys.
uint64_t wxk_file_size(uint64_t header_bytes, uint64_t payload_bytes, uint64_t chunk_bytes, bool key_stored,
                       uint64_t envelopes);

std::expected<WxkFile, std::string> decode_wxk_file(ByteView bytes);

// The bytes of a file, read front to back.
class WxkSource {
 public:
  virtual ~WxkSource() = default;
  // Fills `out` with the next bytes; fewer only where the bytes end or cannot be read.
  virtual size_t read(std::span<uint8_t> out) = 0;
};

class ByteViewSource final : public WxkSource {
 public:
  explicit ByteViewSource(ByteView bytes) : bytes_(bytes) {}
  size_t read(std::span<uint8_t> out) override;

 private:
  ByteView bytes_;
  size_t pos_ = 0;
};

// A file decoded for opening: every chunk's sealed text lies in the container's one buffer of
// bodies (PackedContainer), read there straight from the source.
struct PackedWxkFile {
  PackedContainer container;
  std::optional<vz::SecretBytes> key;
  std::vector<WrappedKey> recipients;
};

// Decodes the first `size` bytes of `source` exactly as decode_wxk_file decodes them: the same
// records, the same errors. Nothing after the last field is read.
std::expected<PackedWxkFile, std::string> decode_wxk_packed(WxkSource& source, uint64_t size);

}  // namespace zaduzored
