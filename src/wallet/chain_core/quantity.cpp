/*
 * Arithmetic and text conversion for 256-bit chain values: hex replies, the user's decimal
 * amounts, display texts, checksummed addresses and token call data. Decimal parsing goes through
 * an unbounded integer so that overflow is caught before narrowing to 256 bits. Sums and products
 * saturate at 2^256 - 1.
 */
#include "wallet/chain_core/quantity.hpp"

#include <algorithm>

#include "common/false_alarm.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallet/crypto/keys.hpp"

namespace vz::wallet {

namespace {

using Unbounded = boost::multiprecision::cpp_int;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII digits only, "" reading as zero; none for another character or more than 256 bits.
std::optional<Unbounded> read_digits(std::string_view digits) {
  Unbounded value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after every digit, so a long text stops as soon as it passes 2^256 - 1.
    if (value > Unbounded(kU256Max)) return std::nullopt;
  }
  return value;
}

}  // namespace

// Compares against max - b, which cannot underflow, before adding: 2^256 - 1 plus 1 gives 2^256 -
// 1.
U256 saturating_add(const U256& a, const U256& b) { return a > kU256Max - b ? kU256Max : a + b; }

U256 saturating_mul(const U256& a, const U256& b) {
  if (a == 0 || b == 0) return 0;
  // Dividing first avoids the overflowing product; b is nonzero thanks to the check above.
  return a > kU256Max / b ? kU256Max : a * b;
}

std::expected<U256, std::string> parse_hex_quantity(std::string_view text) {
  std::string_view rest = text::trim(text);
  while (rest.starts_with("0x")) rest.remove_prefix(2);
  // At most 64 digits is at most 256 bits, so the shifts below never drop bits.
  if (rest.size() > 64) return std::unexpected("Invalid string length");
  // GCC 12's optimiser reads a literal put in front of a temporary string as a copy that may
  // overlap itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  const std::string digits = (rest.size() % 2 == 1 ? "0" : "") + std::string(rest.empty() ? "0" : rest);
  VZ_FALSE_ALARM_END
  U256 value = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int d = hex::digit_value(digits[i]);
    if (d < 0) {
      std::string shown;
      text::append_utf8(shown, static_cast<unsigned char>(digits[i]));
      return std::unexpected("Invalid character '" + shown + "' at position " + std::to_string(i));
    }
    value = (value << 4) | d;
  }
  return value;
}

std::string hex_digits(const U256& value, size_t width) {
  std::string out;
  U256 rest = value;
  // Digits come out least significant first and are reversed afterwards; 255 at width 4 gives
  // "00ff", zero at width 1 gives "0".
  while (rest != 0) {
    out += "0123456789abcdef"[static_cast<unsigned>(rest & 0xf)];
    rest >>= 4;
  }
  if (out.size() < width) out.append(width - out.size(), '0');
  std::ranges::reverse(out);
  return out;
}

std::string hex_quantity(const U256& value) { return "0x" + hex_digits(value, 1); }

std::array<uint8_t, 32> be_bytes(const U256& value) {
  std::array<uint8_t, 32> out{};
  U256 rest = value;
  // Fills from the last byte and stops once the value is used up, leaving the leading bytes zero.
  for (size_t i = 32; i-- > 0 && rest != 0; rest >>= 8) out[i] = static_cast<uint8_t>(rest & 0xff);
  return out;
}

std::vector<uint8_t> minimal_be_bytes(const U256& value) {
  const auto all = be_bytes(value);
  const auto first = std::ranges::find_if(all, [](uint8_t b) { return b != 0; });
  return {first, all.end()};
}

std::string format_amount(const U256& value, uint32_t decimals) {
  // 10^78 exceeds 2^256 - 1, so such a unit cannot be held in a U256.
  if (decimals >= 78) return "0";
  const U256 unit = boost::multiprecision::pow(U256(10), decimals);
  const std::string fraction = decimals == 0 ? "0" : (value % unit).str();
  // Pads the fraction to the decimals: 1500000 with 6 decimals gives "1.500000"; with 0 decimals
  // the fraction is the single "0".
  return (value / unit).str() + "." + std::string(std::max<size_t>(decimals, 1) - fraction.size(), '0') + fraction;
}

std::optional<U256> parse_amount(std::string_view text, uint32_t decimals) {
  std::string digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != '_'; });
  size_t after_point = 0;
  if (const size_t point = digits.find('.'); point != std::string::npos) {
    // Only the first point is removed; a second one stays and makes read_digits fail.
    after_point = digits.size() - point - 1;
    digits.erase(point, 1);
  }
  if (after_point > decimals) {
    // Example: "1.2345" with 2 decimals gives digits "12345" with 4 after the point; keep is 5 - 2
    // = 3, leaving "123", that is 1.23.
    const size_t keep = digits.size() - (after_point - decimals);
    // A continuation byte at the cut: the cut would split a character.
    if ((static_cast<unsigned char>(digits[keep]) & 0xc0) == 0x80) return std::nullopt;
    digits.resize(keep);
    after_point = decimals;
  }
  const auto whole = read_digits(digits);
  if (!whole) return std::nullopt;
  // Scales by the decimals still missing: "1.5" with 18 decimals gives 15 x 10^17.
  const Unbounded value = *whole * boost::multiprecision::pow(Unbounded(10), decimals - after_point);
  if (value > Unbounded(kU256Max)) return std::nullopt;
  return U256(value);
}

std::optional<U256> parse_decimal_quantity(std::string_view text) {
  const auto value = read_digits(text::trim(text));
  if (!value) return std::nullopt;
  return U256(*value);
}

std::expected<Address, std::string> read_address(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with("0x")) rest.remove_prefix(2);
  Address out{};
  size_t nibbles = 0;
  for (char c : rest) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const int d = hex::digit_value(c);
    // A 41st digit fails here before it could write past the 20 bytes.
    if (d < 0 || nibbles == 40) return std::unexpected("invalid address");
    out[nibbles / 2] |= static_cast<uint8_t>(nibbles % 2 == 0 ? d << 4 : d);
    ++nibbles;
  }
  if (nibbles != 40) return std::unexpected("invalid address");
  return out;
}

bool checksum_holds(std::string_view text, const Address& address) {
  std::string digits;
  std::string_view rest = text;
  if (rest.starts_with("0x")) rest.remove_prefix(2);
  // Non-hex characters are dropped before the comparison, so white space that read_address skipped
  // cannot make a valid checksum fail.
  std::copy_if(rest.begin(), rest.end(), std::back_inserter(digits), [](char c) { return hex::digit_value(c) >= 0; });
  const bool has_upper = std::ranges::any_of(digits, [](char c) { return c >= 'A' && c <= 'F'; });
  const bool has_lower = std::ranges::any_of(digits, [](char c) { return c >= 'a' && c <= 'f'; });
  if (!has_upper || !has_lower) return true;
  return "0x" + digits == checksum_address(address);
}

std::string balance_of_call_data(std::string_view owner) {
  std::string_view rest = text::trim(owner);
  while (rest.starts_with("0x")) rest.remove_prefix(2);
  std::string digits = text::ascii_lower(rest);
  // Left-padded to a 32-byte word; an owner longer than 64 digits is not cut.
  if (digits.size() < 64) digits.insert(0, 64 - digits.size(), '0');
  return "0x70a08231" + digits;
}

std::vector<uint8_t> transfer_call_data(const Address& recipient, const U256& amount) {
  std::vector<uint8_t> data = hex::decode("a9059cbb").value();
  // Twelve zero bytes after the 4-byte selector pad the 20-byte address to a 32-byte word, giving
  // 68 bytes in all.
  data.resize(4 + 12, 0);
  data.insert(data.end(), recipient.begin(), recipient.end());
  const auto word = be_bytes(amount);
  data.insert(data.end(), word.begin(), word.end());
  return data;
}

}  // namespace vz::wallet
