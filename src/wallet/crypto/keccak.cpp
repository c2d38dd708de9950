/*
 * Implements the Keccak-f[1600] permutation and a Keccak-256 sponge over it with a 136-byte rate.
 * update buffers bytes into block_ and absorbs each full block. finish pads the partial block,
 * absorbs it and reads the first 32 bytes of the state. The free keccak256 functions wrap one
 * update and one finish.
 */
#include "wallet/crypto/keccak.hpp"

#include <bit>
#include <cstring>

#include "common/secret.hpp"

namespace vz::wallet {

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offsets and lane order of the combined rho and pi steps.
constexpr int kRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

void keccak_f(std::array<uint64_t, 25>& a) {
  for (uint64_t rc : kRoundConstants) {
    uint64_t c[5];
    // Theta: the column parities c give the mixing term d, which is folded into every lane of its
    // column.
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      const uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    uint64_t carried = a[1];
    // Rho and pi together: starting from a[1], each lane moves to the next position in kPi,
    // rotated by its kRho offset.
    for (int i = 0; i < 24; ++i) {
      const uint64_t next = a[kPi[i]];
      a[kPi[i]] = std::rotl(carried, kRho[i]);
      carried = next;
    }
    for (int y = 0; y < 25; y += 5) {
      uint64_t row[5];
      for (int x = 0; x < 5; ++x) row[x] = a[y + x];
      // Chi works on a copy of each row, so every new lane is computed from the old values.
      for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    a[0] ^= rc;
  }
}

void absorb(std::array<uint64_t, 25>& state, const uint8_t* block) {
  static_assert(std::endian::native == std::endian::little, "lanes are read as little-endian words");
  for (size_t i = 0; i < 136 / 8; ++i) {
    uint64_t lane;
    std::memcpy(&lane, block + 8 * i, 8);
    state[i] ^= lane;
  }
  keccak_f(state);
}

}  // namespace

Keccak256::Keccak256() = default;

// The sponge may have absorbed key material (the keystore MAC covers derived key bytes).
Keccak256::~Keccak256() {
  memzero(state_.data(), sizeof state_);
  memzero(block_.data(), block_.size());
}

void Keccak256::update(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // A block is absorbed as soon as it fills, so finish always pads a block holding fewer than
    // 136 bytes.
    block_[filled_++] = byte;
    if (filled_ == kRate) {
      absorb(state_, block_.data());
      filled_ = 0;
    }
  }
}

Hash256 Keccak256::finish() {
  std::memset(block_.data() + filled_, 0, kRate - filled_);
  // With 135 bytes buffered, both padding bits land in the last byte, giving 0x81.
  block_[filled_] ^= 0x01;
  block_[kRate - 1] ^= 0x80;
  absorb(state_, block_.data());
  filled_ = 0;
  Hash256 out;
  std::memcpy(out.data(), state_.data(), out.size());
  // Zeroing the state and the fill count lets the same object start a new hash with update.
  state_.fill(0);
  return out;
}

Hash256 keccak256(std::span<const uint8_t> bytes) {
  Keccak256 h;
  h.update(bytes);
  return h.finish();
}

Hash256 keccak256(std::string_view text) {
  return keccak256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vz::wallet
