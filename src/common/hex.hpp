#pragma once
// Base-16 text of bytes: lower-case digits out; either case in.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::hex {

// "00ab…", two lower-case digits per byte.
std::string encode(std::span<const uint8_t> bytes);

// The value of one hex digit of either case, or -1.
int digit_value(char c);

// The bytes of an even number of hex digits of either case; none for any other text.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace vz::hex
