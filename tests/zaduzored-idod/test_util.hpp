/*
 * Shared helpers for the tests: hex decoding into vectors or fixed arrays, text to bytes, keys
 * filled with one byte, and an in-memory route that seals a whole container through
 * ContainerSealer and opens one chunk through open_chunk. seal_container needs one key per layer,
 * in layer order. The ByteView chunks in LayerInput point at storage the caller must keep alive
 * until seal_container returns.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/crypto.hpp"

namespace zaduzored::testing {

inline Bytes unhex(std::string_view hex) {
  Bytes out;
  // Reads two hex digits per byte with std::stoi in base 16, which throws on a non-hex pair, so a
  // bad literal ends the test instead of yielding wrong bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <size_t N>
std::array<uint8_t, N> unhex_array(std::string_view hex) {
  const Bytes b = unhex(hex);
  std::array<uint8_t, N> out{};
  // A wrong length fails the current test but still returns an array: at most N bytes are copied
  // and any rest stays zero.
  EXPECT_EQ(b.size(), N);
  std::copy_n(b.begin(), std::min(N, b.size()), out.begin());
  return out;
}

inline Bytes text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline vz::SecretBytes key_of(uint8_t fill) {
  vz::SecretBytes key(kKeySize);
  for (auto& b : key.span()) b = fill;
  return key;
}

// A whole container in memory, sealed chunk by chunk through the sealer the program writes files
// with: layer L's chunks in order under key L.
struct LayerInput {
  std::string codec;
  std::vector<ByteView> chunks;
};
struct ContainerContents {
  std::vector<LayerInput> layers;
  std::optional<std::string> id;
  AccessPolicy access = OpenAccess{};
  ContainerMode mode = ContainerMode::Standard;
};

inline SealedContainer seal_container(const ContainerContents& contents, std::span<const vz::SecretBytes> keys) {
  std::vector<std::string> codecs;
  for (const LayerInput& layer : contents.layers) codecs.push_back(layer.codec);
  // The sealer gets the codecs in layer order and its own copies of the keys; layer l's chunks are
  // then sealed in order, so sequence numbers follow the order of the input.
  ContainerSealer sealer(std::move(codecs), {keys.begin(), keys.end()}, contents.access, contents.id, contents.mode);
  std::vector<SealedChunk> chunks;
  for (uint64_t l = 0; l < contents.layers.size(); ++l)
    for (ByteView chunk : contents.layers[l].chunks) chunks.push_back(sealer.seal(l, chunk));
  // finish runs only after every chunk is sealed, and its chunk list is replaced by the chunks
  // collected above.
  SealedContainer out = sealer.finish();
  out.chunks = std::move(chunks);
  return out;
}

// Chunk `seq` alone, through the step every whole-container open takes.
inline std::expected<Bytes, ChunkError> open_one(const SealedContainer& c, uint64_t seq, ByteView key) {
  Bytes out;
  // A fresh ChunkIndex is built from the container on each call, so one chunk can be opened with
  // no other state.
  if (auto opened = open_chunk(c, ChunkIndex(c), seq, key, out); !opened) return std::unexpected(opened.error());
  return out;
}

}  // namespace zaduzored::testing
