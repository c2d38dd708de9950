#pragma once
// Sealing a payload into a complete .wxk file as the payload arrives: open (the content key is
// stored) or gated to recipients (the key is wrapped once per recipient and not stored).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/crypto.hpp"

namespace vz::convert {

inline constexpr size_t kChunkSize = 262144;

// One recipient of a gated container: a wallet text stored verbatim in the access policy, and an
// X25519 public key as hex digits (surrounding white space and leading "0x" allowed).
struct Recipient {
  std::string wallet;
  std::string pubkey;
};

// "container would be larger than 4294967296 bytes, the largest the player opens"
std::string container_too_large_text();

// "invalid public key (expected hex)" or "public key must be 32 bytes".
std::expected<zaduzored::PublicKey, std::string> parse_public_key(std::string_view text);

// The policy of a gated container: the one wallet, or every wallet in order.
zaduzored::AccessPolicy gated_access(const std::vector<Recipient>& recipients);

// A container sealed into the file at `path` as its payload arrives, laid out byte for byte as
// the one-piece encoding (encode_wxk_file), the codec of its one layer "audio/" + extension: each piece of kChunkSize bytes is sealed and written once full, so only
// one piece, the leaf hashes and the proofs are held. The header (which holds the Merkle root and
// the chunk count) and the chunk count are written last, into room left for them at the start.
// The file is made beside `path` with the first chunk and renamed over it by finish() alone.
class SealingWriter {
 public:
  // An open container when `store_key`, else one whose key finish() wraps for its recipients. A
  // `user_output` (a path the user chose) that is a symbolic link is written through to its target.
  SealingWriter(std::string path, std::string_view extension, zaduzored::AccessPolicy access, bool store_key,
                bool user_output = false);
  // Refuses, with container_too_large_text(), a payload of `payload_bytes` whose container would
  // be larger than the player opens (kMaxContainerBytes). write() refuses the same as the payload
  // grows, so no such container is ever put in place.
  std::expected<void, std::string> admit(uint64_t payload_bytes) const;
  std::expected<void, std::string> write(std::string_view payload);
  // Seals the last piece and completes the file. The recipients' keys are checked here, in order.
  std::expected<void, std::string> finish(const std::vector<Recipient>& recipients);
  // The system's text of the failed write that stopped the writer, if that is what stopped it.
  const std::optional<std::string>& write_failure() const { return write_failure_; }

 private:
  std::expected<void, std::string> open_file();
  std::expected<void, std::string> seal_piece();
  std::expected<void, std::string> failed(std::string text);
  std::string path_;
  bool user_output_;
  zaduzored::ContainerSealer sealer_;
  bool store_key_;
  uint64_t envelopes_;  // the wrapped keys the file will hold
  size_t header_size_ = 0;
  uint64_t payload_bytes_ = 0;  // taken so far
  std::optional<files::AtomicWriter> file_;
  std::string piece_;
  std::optional<std::string> write_failure_;
};

}  // namespace vz::convert
