#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zaduzored-idod/src/crypto.hpp"

namespace zaduzored::testing {

inline Bytes unhex(std::string_view hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <size_t N>
std::array<uint8_t, N> unhex_array(std::string_view hex) {
  const Bytes b = unhex(hex);
  std::array<uint8_t, N> out{};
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

}  // namespace zaduzored::testing
