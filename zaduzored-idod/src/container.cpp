/*
 * Seals layers of plaintext chunks into a container and opens them again. ContainerSealer::seal
 * encrypts each chunk under its layer's key, with a nonce built from the container's prefix and
 * the chunk's global sequence number and associated data naming the id, layer and index. It then
 * records the chunk's leaf hash, and finish() turns those leaves into the Merkle root and
 * per-sequence proofs. Opening looks up a chunk's stored position through ChunkIndex, checks its
 * proof against the header root, and only then decrypts. open_all_chunks does this for sequence
 * numbers 0 to n-1, appending into one buffer or, for packed containers, decrypting each body
 * where it lies.
 */
#include "zaduzored-idod/src/container.hpp"

#include <algorithm>
#include <cstdint>

#include "common/false_alarm.hpp"
#include "common/invariant.hpp"
#include "common/memory.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace zaduzored {
namespace {

// GCC 12's optimiser, inlining this into a vector reserved for all of it, sees a write past an
// empty region: a false alarm.
VZ_FALSE_ALARM_BEGIN("-Wstringop-overflow")
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
VZ_FALSE_ALARM_END

}  // namespace

// Bytes 0-19 are the prefix; bytes 20-23 are the low 32 bits of seq, big-endian, and higher bits
// are dropped. For example, seq 258 gives 00 00 01 02.
Nonce chunk_nonce(const NoncePrefix& prefix, uint64_t seq) {
  Nonce nonce;
  std::copy(prefix.begin(), prefix.end(), nonce.begin());
  const auto low = static_cast<uint32_t>(seq);
  nonce[20] = static_cast<uint8_t>(low >> 24);
  nonce[21] = static_cast<uint8_t>(low >> 16);
  nonce[22] = static_cast<uint8_t>(low >> 8);
  nonce[23] = static_cast<uint8_t>(low);
  return nonce;
}

// The layer and index are written as decimal text, so layer 2, index 13 contributes "2" and "13"
// after their marks. The reserve is the exact final size, so the appends never reallocate.
Bytes chunk_aad(std::string_view container_id, uint64_t layer, uint64_t index) {
  const std::string layer_text = std::to_string(layer);
  const std::string index_text = std::to_string(index);
  Bytes aad;
  aad.reserve(labels::kChunkAadPrefix.size() + container_id.size() + labels::kLayerMark.size() + layer_text.size() +
              labels::kIndexMark.size() + index_text.size());
  append(aad, labels::kChunkAadPrefix);
  append(aad, container_id);
  append(aad, labels::kLayerMark);
  append(aad, layer_text);
  append(aad, labels::kIndexMark);
  append(aad, index_text);
  return aad;
}

// An empty tail adds no bytes, so this hashes the same input as a single piece.
Hash leaf_hash(uint64_t seq, ByteView ct) { return leaf_hash(seq, ct, {}); }

// The sequence number here is little-endian, unlike the nonce: seq 258 hashes as 02 01 00 00.
// Hashing head and tail in turn equals hashing head ‖ tail, which lets packed chunks be checked
// without rejoining body and tag.
Hash leaf_hash(uint64_t seq, ByteView head, ByteView tail) {
  const auto low = static_cast<uint32_t>(seq);
  const std::array<uint8_t, 4> le{static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                                  static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 24)};
  return blake3({le, head, tail});
}

ContainerSealer::ContainerSealer(std::vector<std::string> codecs, std::vector<vz::SecretBytes> layer_keys,
                                 AccessPolicy access, std::optional<std::string> id, ContainerMode mode)
    : keys_(std::move(layer_keys)) {
  if (keys_.size() != codecs.size()) {
    vz::broken_invariant("layer_keys must match layers (" + std::to_string(keys_.size()) + " keys, " +
                         std::to_string(codecs.size()) + " layers)");
  }
  header_.version = 1;
  header_.mode = mode;
  header_.id = id ? std::move(*id) : hex_lower(random_bytes(16));
  random_fill(header_.nonce_prefix);
  // Each layer's id is its position in the codec list.
  for (size_t l = 0; l < codecs.size(); ++l) header_.layers.push_back({l, std::move(codecs[l])});
  header_.access = std::move(access);
}

SealedChunk ContainerSealer::seal(uint64_t layer, ByteView plaintext) {
  // layer_ starts at 0, so layers may be skipped forward but never revisited. For example,
  // seal(0), seal(2) is accepted, but a later seal(1) is not.
  if (layer < layer_ || layer >= keys_.size()) vz::broken_invariant("chunks are sealed layer by layer");
  // The index restarts only when the layer changes; consecutive chunks of one layer count 0, 1, 2
  // and so on.
  if (layer != layer_) {
    layer_ = layer;
    index_ = 0;
  }
  // seq counts every chunk sealed so far across layers. leaves_[seq] is therefore this chunk's
  // leaf, and finish()'s proofs line up with sequence numbers.
  const uint64_t seq = leaves_.size();
  Bytes ct = aead_encrypt(keys_[layer].span(), chunk_nonce(header_.nonce_prefix, seq), plaintext,
                          chunk_aad(header_.id, layer, index_));
  leaves_.push_back(leaf_hash(seq, ct));
  return {layer, index_++, seq, std::move(ct)};
}

SealedContainer ContainerSealer::finish() {
  MerkleTree tree = build_merkle(leaves_);
  header_.merkle_root = tree.root;
  header_.chunk_count = leaves_.size();
  // The chunks vector is left empty because the sealer keeps no ciphertext; the caller supplies
  // the chunks seal returned.
  return {header_, {}, std::move(tree.proofs)};
}

void reserve_fresh(Bytes& out, size_t n) {
  out.reserve(n);
  vz::memory::advise_huge_pages(out.data(), n);
}

SealedContainer unpack(const PackedContainer& container) {
  SealedContainer out{container.header, {}, container.proofs};
  out.chunks.reserve(container.chunks.size());
  size_t at = 0;
  // Bodies are laid end to end, so `at` walks through them. Each chunk's ciphertext is its body
  // followed by the first tail_size bytes of its tail.
  for (const PackedChunk& chunk : container.chunks) {
    Bytes ct(container.bodies.begin() + static_cast<std::ptrdiff_t>(at),
             container.bodies.begin() + static_cast<std::ptrdiff_t>(at + chunk.body));
    ct.insert(ct.end(), chunk.tail.begin(), chunk.tail.begin() + static_cast<std::ptrdiff_t>(chunk.tail_size));
    out.chunks.push_back({chunk.layer, chunk.index, chunk.seq, std::move(ct)});
    at += chunk.body;
  }
  return out;
}

ChunkIndex::ChunkIndex(const SealedContainer& container) {
  positions_.reserve(container.chunks.size());
  // try_emplace leaves an existing entry alone, so a duplicate seq keeps its first position.
  for (size_t i = 0; i < container.chunks.size(); ++i) positions_.try_emplace(container.chunks[i].seq, i);
}

std::optional<size_t> ChunkIndex::position(uint64_t seq) const {
  const auto it = positions_.find(seq);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

namespace {

// The stored chunk with sequence number `seq`, once its proof leads to the header's root:
// nothing is decrypted unless the chunk belongs to this tree at this position.
std::expected<const SealedChunk*, ChunkError> verified_chunk(const SealedContainer& container, const ChunkIndex& index,
                                                             uint64_t seq) {
  const std::optional<size_t> at = index.position(seq);
  if (!at || *at >= container.chunks.size()) return std::unexpected(ChunkError::ChunkMissing);
  const SealedChunk& chunk = container.chunks[*at];
  // The bound check keeps a sequence number with no proof from indexing past the proofs.
  if (seq >= container.proofs.size()) return std::unexpected(ChunkError::BadProof);
  if (!verify_proof(leaf_hash(seq, chunk.ct), container.proofs[seq], container.header.merkle_root)) {
    return std::unexpected(ChunkError::BadProof);
  }
  return &chunk;
}

// Decrypts a verified chunk into `out`, exactly its sealed text less the tag.
bool decrypt_chunk(const SealedContainer& container, const SealedChunk& chunk, uint64_t seq, ByteView key,
                   std::span<uint8_t> out) {
  return aead_decrypt_into(key, chunk_nonce(container.header.nonce_prefix, seq), chunk.ct,
                           chunk_aad(container.header.id, chunk.layer, chunk.index), out);
}

}  // namespace

std::expected<void, ChunkError> open_chunk(const SealedContainer& container, const ChunkIndex& index, uint64_t seq,
                                           ByteView key, Bytes& out) {
  auto chunk = verified_chunk(container, index, seq);
  if (!chunk) return std::unexpected(chunk.error());
  const size_t size = (*chunk)->ct.size();
  // A text shorter than a tag fails here, before `out` is grown.
  if (size < kTagSize) return std::unexpected(ChunkError::DecryptFailed);
  // Grown one chunk at a time, so the zero fill lands in cache just before the chunk's plaintext
  // overwrites it.
  const size_t at = out.size();
  out.resize(at + size - kTagSize);
  if (!decrypt_chunk(container, **chunk, seq, key, std::span(out).subspan(at))) {
    // Shrinking back to `at` restores `out` to its length before the call.
    out.resize(at);
    return std::unexpected(ChunkError::DecryptFailed);
  }
  return {};
}

std::expected<Bytes, ChunkError> open_all_chunks(const SealedContainer& container, ByteView key) {
  const ChunkIndex index(container);
  // Each sequence number names a stored chunk of its own, so the plaintext never outgrows the
  // room for every stored chunk.
  size_t total = 0;
  // Chunks no longer than a tag add nothing, so the sum cannot wrap.
  for (const SealedChunk& chunk : container.chunks) total += chunk.ct.size() > kTagSize ? chunk.ct.size() - kTagSize : 0;
  Bytes joined;
  reserve_fresh(joined, total);
  // Every chunk is opened with the same key. A missing sequence number stops the loop with
  // ChunkMissing, and any chunk whose tag fails under this key stops it with DecryptFailed.
  for (uint64_t seq = 0; seq < container.chunks.size(); ++seq) {
    if (auto opened = open_chunk(container, index, seq, key, joined); !opened) return std::unexpected(opened.error());
  }
  return joined;
}

std::expected<Bytes, ChunkError> open_all_chunks(PackedContainer&& container, ByteView key) {
  const std::vector<PackedChunk>& chunks = container.chunks;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Then sequence number g names the chunk stored at position g (and no other).
    if (chunks[i].seq != i) return open_all_chunks(unpack(container), key);
  }
  uint8_t* body = container.bodies.data();
  for (uint64_t seq = 0; seq < chunks.size(); ++seq) {
    const PackedChunk& chunk = chunks[seq];
    // `text` aliases `bodies`, so decrypting it rewrites the buffer in place. The pointer advances
    // before the checks, but any failure returns at once.
    const std::span<uint8_t> text(body, chunk.body);
    const ByteView tail = std::span(chunk.tail).first(chunk.tail_size);
    body += chunk.body;
    // The integrity check comes first, as in open_chunk.
    if (seq >= container.proofs.size() ||
        !verify_proof(leaf_hash(seq, text, tail), container.proofs[seq], container.header.merkle_root)) {
      return std::unexpected(ChunkError::BadProof);
    }
    if (!aead_decrypt_in_place(key, chunk_nonce(container.header.nonce_prefix, seq), text, tail,
                               chunk_aad(container.header.id, chunk.layer, chunk.index))) {
      return std::unexpected(ChunkError::DecryptFailed);
    }
  }
  // Each body now holds its plaintext, which is the same length as its ciphertext body. Because
  // the chunks are in sequence order, `bodies` is their joined plaintext.
  return std::move(container.bodies);
}

}  // namespace zaduzored
