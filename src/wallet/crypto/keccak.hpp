#pragma once
// Keccak-256 as Ethereum uses it: the original Keccak padding (0x01), not SHA3-256's (0x06).
// OpenSSL 3.0 offers only the FIPS form, hence this small sponge.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vz::wallet {

using Hash256 = std::array<uint8_t, 32>;

class Keccak256 {
 public:
  Keccak256();
  ~Keccak256();
  Keccak256(const Keccak256&) = delete;
  Keccak256& operator=(const Keccak256&) = delete;

  void update(std::span<const uint8_t> bytes);
  Hash256 finish();

 private:
  static constexpr size_t kRate = 136;
  std::array<uint64_t, 25> state_{};
  std::array<uint8_t, kRate> block_{};
  size_t filled_ = 0;
};

Hash256 keccak256(std::span<const uint8_t> bytes);
Hash256 keccak256(std::string_view text);

}  // namespace vz::wallet
