/*
 * Builds a one-way chain of 32-byte layer keys by BLAKE3 key derivation, from a random top key
 * down to index 0.
 */
#include "zaduzored-idod/src/keychain.hpp"

#include <string>

#include "common/invariant.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace zaduzored {

vz::SecretBytes derive_layer_key(uint64_t layer, ByteView upper_key) {
  if (upper_key.size() != kKeySize) vz::broken_invariant("key must be 32 bytes");
  std::string context(labels::kLayerKeyContext);
  context += std::to_string(layer);
  vz::SecretBytes key(kKeySize);
  blake3_derive_key(context, upper_key, key.span());
  return key;
}

std::vector<vz::SecretBytes> derive_layer_keys(size_t count) {
  if (count == 0) vz::broken_invariant("need at least one layer");
  std::vector<vz::SecretBytes> keys(count);
  keys[count - 1] = random_key();
  // The context carries the index of the key being made, not of its source.
  for (size_t i = count - 1; i-- > 0;) keys[i] = derive_layer_key(i, keys[i + 1].span());
  return keys;
}

}  // namespace zaduzored
