#pragma once
// The .wxk file encoding: one WxkFile record, fields in declaration order with nothing between
// them; little-endian fixed-width integers, 64-bit lengths and counts, raw fixed-size arrays,
// one-byte booleans and optional-value tags, 32-bit variant numbers.
//
// The decoder trusts no length or count: it reads until the bytes run out and reserves room for
// at most 1 MiB ahead of what it has read. A header that counts more chunks than the chunk list
// holds is refused like a file cut short. Bytes after the last field are ignored.
#include <expected>
#include <optional>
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

std::expected<WxkFile, std::string> decode_wxk_file(ByteView bytes);

}  // namespace zaduzored
