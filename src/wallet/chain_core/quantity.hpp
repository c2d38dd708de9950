#pragma once
// Chain quantities: unsigned 256-bit integers read from the node's hexadecimal texts and from the
// user's decimal amounts, written back as decimal amount texts; addresses and the token call data.
#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::wallet {

using U256 = boost::multiprecision::uint256_t;
using Address = std::array<uint8_t, 20>;

inline const U256 kU256Max = ~U256(0);

U256 saturating_add(const U256& a, const U256& b);
U256 saturating_mul(const U256& a, const U256& b);

// White space trimmed, every leading "0x" dropped, then at most 64 hex digits of either case
// ("" reads as 0). Fails with "Invalid string length" or "Invalid character 'c' at position p",
// the position counted over the digits with a "0" put in front of an odd count.
std::expected<U256, std::string> parse_hex_quantity(std::string_view text);

// "0x" and the value in lower-case hex without leading zeros ("0x0" for zero).
std::string hex_quantity(const U256& value);

// Lower-case hex of exactly `width` digits (a value that needs more digits keeps them).
std::string hex_digits(const U256& value, size_t width);

// The 32 bytes of the value, big-endian.
std::array<uint8_t, 32> be_bytes(const U256& value);
// The big-endian bytes without leading zeros (none for zero), as RLP writes integers.
std::vector<uint8_t> minimal_be_bytes(const U256& value);

// Whole units with exactly `decimals` digits after the point ("5.0" with none); "0" for 78 or more.
std::string format_amount(const U256& value, uint32_t decimals);

// A decimal amount in whole units to base units: "_" ignored anywhere, one "." at most, extra
// decimals cut off unexamined, ASCII digits only otherwise ("" is zero). None for anything else,
// a sign included, or a value above 2^256 - 1.
std::optional<U256> parse_amount(std::string_view text, uint32_t decimals);

// Base-unit text as explorers write it: trimmed, ASCII digits only ("" is zero); none otherwise.
std::optional<U256> parse_decimal_quantity(std::string_view text);

// "0x" (optional, lower-case x) and exactly 40 hex digits of either case; spaces, tabs and line
// breaks between the digits are skipped. The text is not trimmed.
std::expected<Address, std::string> read_address(std::string_view text);

// False only for a text whose hex letters are of both cases and do not form the address's
// EIP-55 checksum; all-lower and all-upper texts carry no checksum and pass.
bool checksum_holds(std::string_view text, const Address& address);

// "0x70a08231" and the owner's digits, trimmed, without "0x", lower case, padded to 64.
std::string balance_of_call_data(std::string_view owner);
// "0x313ce567", the call data of decimals().
inline constexpr std::string_view kDecimalsCallData = "0x313ce567";
// transfer(address,uint256): the selector a9059cbb, the recipient and the amount as 32-byte words.
std::vector<uint8_t> transfer_call_data(const Address& recipient, const U256& amount);

}  // namespace vz::wallet
