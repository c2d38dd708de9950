#pragma once
// Sealing a payload into the bytes of a complete .wxk file: open (the content key is stored) or
// gated to recipients (the key is wrapped once per recipient and not stored). Nothing touches
// the disk.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zaduzored-idod/src/crypto.hpp"

namespace vz::convert {

inline constexpr size_t kChunkSize = 262144;

// One recipient of a gated container: a wallet text stored verbatim in the access policy, and an
// X25519 public key as hex digits (surrounding white space and leading "0x" allowed).
struct Recipient {
  std::string wallet;
  std::string pubkey;
};

// The payload in pieces of kChunkSize bytes; an empty payload is one empty piece.
std::vector<zaduzored::ByteView> cut_chunks(zaduzored::ByteView payload);

// "invalid public key (expected hex)" or "public key must be 32 bytes".
std::expected<zaduzored::PublicKey, std::string> parse_public_key(std::string_view text);

// The codec of the one layer is "audio/" + extension.
std::expected<zaduzored::Bytes, std::string> seal_open_wxk(zaduzored::ByteView payload, std::string_view extension);
std::expected<zaduzored::Bytes, std::string> seal_gated_wxk(zaduzored::ByteView payload, std::string_view extension,
                                                            const std::vector<Recipient>& recipients);

}  // namespace vz::convert
