#pragma once
// The hash of the embedded lookup tables. The packing tool searches a seed under which every key
// lands in a slot of its own; the program uses the same function with that seed, so finding a key
// costs one hash and one comparison.
#include <cstdint>
#include <string_view>

namespace vz::config {

constexpr uint64_t perfect_hash(uint64_t seed, std::string_view key) {
  // FNV-1a over the key, started from the seed, then a splitmix64 finaliser to spread the bits.
  uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

// Marks a slot that holds no entry.
inline constexpr uint16_t kEmptySlot = 0xffff;

}  // namespace vz::config
