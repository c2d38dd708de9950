#pragma once
// The chain of layer keys: key n-1 is random, every lower key i is derived from key i+1, so
// whoever holds key i can derive every key below it and none above.
#include <cstdint>
#include <vector>

#include "common/secret.hpp"
#include "zaduzored-idod/src/crypto.hpp"

namespace zaduzored {

// BLAKE3 key derivation with the context LAYER_KEY_CONTEXT ‖ i in decimal, keyed by the key of
// layer i+1 (32 bytes).
vz::SecretBytes derive_layer_key(uint64_t layer, ByteView upper_key);

// n keys, index 0 first. n = 0 is a broken invariant ("need at least one layer").
std::vector<vz::SecretBytes> derive_layer_keys(size_t count);

}  // namespace zaduzored
