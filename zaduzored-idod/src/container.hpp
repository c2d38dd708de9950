#pragma once
// Sealing layers of plaintext chunks into a container, and opening one chunk of it.
//
// Every chunk is sealed on its own with XChaCha20-Poly1305 under its layer's key. Its nonce is
// the container's random 20-byte prefix followed by the low 32 bits of the chunk's global
// sequence number (big-endian); its associated data names the container id, the layer and the
// chunk's index in the layer. Every sealed chunk is also a leaf of the container's Merkle tree,
// and opening checks the chunk's proof against the header's root before it decrypts.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/secret.hpp"
#include "zaduzored-idod/src/crypto.hpp"
#include "zaduzored-idod/src/merkle.hpp"

namespace zaduzored {

inline constexpr size_t kNoncePrefixSize = 20;
using NoncePrefix = std::array<uint8_t, kNoncePrefixSize>;

// Stored and reported; no behaviour depends on either enumeration.
enum class ContainerMode : uint32_t { Standard = 0, Reserved = 1 };
enum class OpenMode : uint32_t { Open = 0, Reserved = 1, Password = 2 };

// Who may open the content. The variant's index is its number in the file encoding.
struct WalletAccess {
  std::string wallet;
};
struct AllowlistAccess {
  std::vector<std::string> wallets;
};
struct AnyWalletAccess {
  std::optional<std::string> wallet;
};
struct OpenAccess {
  OpenMode mode = OpenMode::Open;
  std::optional<vz::SecretBytes> key;  // never written as present, never used
};
using AccessPolicy = std::variant<WalletAccess, AllowlistAccess, AnyWalletAccess, OpenAccess>;

struct LayerSpec {
  uint64_t id = 0;
  std::string codec;
};

struct Header {
  uint16_t version = 1;
  ContainerMode mode = ContainerMode::Standard;
  std::string id;
  NoncePrefix nonce_prefix{};
  std::vector<LayerSpec> layers;
  AccessPolicy access = OpenAccess{};
  Hash merkle_root{};
  uint64_t chunk_count = 0;
};

struct SealedChunk {
  uint64_t layer = 0;  // position of its layer
  uint64_t index = 0;  // position within its layer
  uint64_t seq = 0;    // global sequence number over all layers
  Bytes ct;            // ciphertext followed by the 16-byte tag
};

struct SealedContainer {
  Header header;
  std::vector<SealedChunk> chunks;  // in sealing order
  std::vector<Proof> proofs;        // the proof of sequence number g at position g
};

// A container as it is read for opening: every chunk's sealed text, less its last 16 bytes (the
// tag, kept with the chunk), lies in `bodies`, one after another in stored order. When the chunks
// are stored in sequence order, as this library seals them, decrypting each body where it lies
// leaves `bodies` holding the joined plaintext.
struct PackedChunk {
  uint64_t layer = 0;
  uint64_t index = 0;
  uint64_t seq = 0;
  size_t body = 0;                      // bytes in `bodies`
  std::array<uint8_t, kTagSize> tail{};  // the sealed text's last bytes
  size_t tail_size = 0;                 // 16, or the whole sealed text when it is shorter
};

struct PackedContainer {
  Header header;
  std::vector<PackedChunk> chunks;  // in stored order
  Bytes bodies;
  std::vector<Proof> proofs;
};

// The same container with every chunk's sealed text whole again.
SealedContainer unpack(const PackedContainer& container);

// An empty buffer with room for `n` bytes whose pages are first touched as they are filled:
// huge pages are asked for, sparing most of the page faults of a large buffer.
void reserve_fresh(Bytes& out, size_t n);

// Why a chunk was not opened.
enum class ChunkError { ChunkMissing, BadProof, DecryptFailed };

Nonce chunk_nonce(const NoncePrefix& prefix, uint64_t seq);
Bytes chunk_aad(std::string_view container_id, uint64_t layer, uint64_t index);
// BLAKE3(low 32 bits of seq, little-endian ‖ ct).
Hash leaf_hash(uint64_t seq, ByteView ct);
// The same over a sealed text in two pieces, ct = head ‖ tail.
Hash leaf_hash(uint64_t seq, ByteView head, ByteView tail);

// Seals a container's chunks one at a time as they come, layer by layer and in order within
// each layer, under the layer's key (key L for layer L). It keeps the header and one leaf per
// chunk, never a chunk it has handed back, so a payload of any size can be written as it is
// sealed.
class ContainerSealer {
 public:
  // One layer per codec (its content type, e.g. "audio/mp3"). The id is used unchanged when given
  // (also when empty), else it is 32 random lowercase hex digits; the nonce prefix is random.
  // A key count other than the layer count is a broken invariant ("layer_keys must match layers").
  ContainerSealer(std::vector<std::string> codecs, std::vector<vz::SecretBytes> layer_keys, AccessPolicy access,
                  std::optional<std::string> id = std::nullopt, ContainerMode mode = ContainerMode::Standard);

  // The next chunk of `layer`: its index counts within the layer, its sequence number over the
  // container. A layer before one already sealed into, or past the last, is a broken invariant.
  SealedChunk seal(uint64_t layer, ByteView plaintext);

  // The header; its root and chunk count are set by finish().
  const Header& header() const { return header_; }
  const vz::SecretBytes& layer_key(uint64_t layer) const { return keys_.at(layer); }
  uint64_t chunks_sealed() const { return leaves_.size(); }

  // The container less its chunks: the completed header and the proof of every chunk sealed.
  SealedContainer finish();

 private:
  Header header_;
  std::vector<vz::SecretBytes> keys_;
  std::vector<Hash> leaves_;
  uint64_t layer_ = 0;  // the layer sealed into last
  uint64_t index_ = 0;  // the next chunk's index in it
};

// Where each sequence number is stored, built once per container; when two chunks carry the same
// sequence number, the one stored first wins.
class ChunkIndex {
 public:
  explicit ChunkIndex(const SealedContainer& container);
  std::optional<size_t> position(uint64_t seq) const;

 private:
  std::unordered_map<uint64_t, size_t> positions_;
};

// Verifies the proof of chunk `seq`, then decrypts it with `key` (the key of its layer) onto the
// end of `out`, which is left as it was when the chunk does not open. `index` must have been
// built from `container`.
std::expected<void, ChunkError> open_chunk(const SealedContainer& container, const ChunkIndex& index, uint64_t seq,
                                           ByteView key, Bytes& out);

// Opens the chunks with sequence numbers 0 to (stored chunks - 1) in order with one key and joins
// their plaintext. The result is sized once up front and every chunk is decrypted straight into
// its place in it: no buffer per chunk, no copy. The first chunk that does not open ends it.
std::expected<Bytes, ChunkError> open_all_chunks(const SealedContainer& container, ByteView key);
// The same result and errors for a packed container, which it uses up: each chunk's proof is
// checked and its body decrypted where it lies, so the joined plaintext is `bodies` itself. Only
// chunks stored out of sequence order are opened through the form above.
std::expected<Bytes, ChunkError> open_all_chunks(PackedContainer&& container, ByteView key);

}  // namespace zaduzored
