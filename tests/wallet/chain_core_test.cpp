// Quantities, amounts, addresses, call data, RLP and signed transactions: pure code, no network.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "wallet/chain_core/quantity.hpp"
#include "wallet/chain_core/transaction.hpp"
#include "wallet/crypto/keys.hpp"

using namespace vz::wallet;

namespace {

U256 pow10(unsigned n) { return boost::multiprecision::pow(U256(10), n); }

std::string hex_of(const Bytes& bytes) { return vz::hex::encode(bytes); }
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
// Concatenates piece times times. Used to write repeated byte patterns as hex.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Surrounding spaces are trimmed, and an empty text or a bare "0x" reads as zero. A leading "0x"
// may repeat, but upper-case "0X" is no prefix. Error positions count from after the prefix. More
// than 64 digits fail even when leading zeros leave the value small.
TEST(HexQuantity, ReadsTheNodesTexts) {
  struct Case { std::string text; std::string expected; };
  const std::vector<Case> cases = {
      {"0x", "0"},
      {"", "0"},
      {" 0x1F ", "31"},
      {"0x0x10", "16"},
      {"0X10", "error: Invalid character 'X' at position 1"},
      {"0xg", "error: Invalid character 'g' at position 1"},
      {"0x12g4", "error: Invalid character 'g' at position 2"},
      {"0x" + std::string(64, 'f'), kU256Max.str()},
      {"0x" + std::string(65, 'f'), "error: Invalid string length"},
      {"0x00000000000000000000000000000000000000000000000000000000000000000001", "error: Invalid string length"},
  };
  for (const auto& c : cases) {
    auto value = parse_hex_quantity(c.text);
    EXPECT_EQ(value ? value->str() : "error: " + value.error(), c.expected) << c.text;
  }
  // Formatting writes no leading zeros, and zero as a single 0.
  EXPECT_EQ(hex_quantity(0), "0x0");
  EXPECT_EQ(hex_quantity(U256(0xabc)), "0xabc");
}

// The text always has a point and every fractional digit: 1234 at 2 decimals is "12.34", and 0
// decimals still adds ".0". kU256Max has 78 digits, so 77 decimals leave one digit before the
// point.
TEST(Amounts, FormatWithEveryDecimal) {
  struct Case { U256 value; uint32_t decimals; std::string text; };
  const std::vector<Case> cases = {
      {1234, 2, "12.34"},
      {5, 3, "0.005"},
      {0, 18, "0.000000000000000000"},
      {pow10(18) * 3 / 2, 18, "1.500000000000000000"},
      {5, 0, "5.0"},
      {kU256Max, 77, "1.15792089237316195423570985008687907853269984665640564039457584007913129639935"},
      {kU256Max, 78, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_amount(c.value, c.decimals), c.text) << c.value.str();
}

// Accepted: '_' anywhere, fraction digits past decimals cut off (0.1234567 at 6 gives 123456), and
// text after the number dropped ("1.5xyz" at 1 gives 15). Empty, "." and "_" read as zero.
// Refused: spaces, signs, exponents, commas, a second point, and any value past 256 bits, such as
// 60 nines.
TEST(Amounts, ParseDecimalTexts) {
  struct Case { std::string text; uint32_t decimals; std::optional<U256> expected; };
  const std::vector<Case> cases = {
      {"1.5", 18, pow10(18) * 3 / 2},
      {"1_2.5", 1, 125},
      {"0.1234567", 6, 123456},
      {"1.5xyz", 1, 15},
      {"", 18, 0},
      {".", 18, 0},
      {"_", 18, 0},
      {"007", 0, 7},
      {" 1", 18, std::nullopt},
      {"1.2.3", 18, std::nullopt},
      {"1e3", 18, std::nullopt},
      {"+1", 18, std::nullopt},
      {"1,5", 18, std::nullopt},
      {"-1", 18, std::nullopt},  // a negative amount is refused, not wrapped around 2^256
      {"-0", 18, std::nullopt},
      {std::string(60, '9'), 18, std::nullopt},
      {kU256Max.str(), 0, kU256Max},
      {kU256Max.str() + ".0", 1, std::nullopt},  // the scaled value passes 256 bits
      {"1.\xc3\xa9", 1, std::nullopt},           // the cut would split a character
  };
  for (const auto& c : cases) {
    const auto value = parse_amount(c.text, c.decimals);
    // Presence is compared first so that a refusal and an acceptance never reach the value
    // comparison.
    EXPECT_EQ(value.has_value(), c.expected.has_value()) << c.text;
    if (value && c.expected) {
      EXPECT_EQ(*value, *c.expected) << c.text;
    }
  }
}

// All-lower and all-upper addresses pass the checksum; a mixed-case one must match exactly.
// Whitespace inside the text is ignored. "0X", 39 or 41 digits and a non-hex digit are refused.
TEST(Addresses, ReadRecipientsAndTheirChecksum) {
  const std::string lower = "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
  const std::string checksummed = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
  struct Case { std::string text; bool reads; bool checksum; };
  const std::vector<Case> cases = {
      {"0x" + lower, true, true},
      {lower, true, true},
      {"0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", true, true},
      {checksummed, true, true},
      {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD", true, false},  // one letter's case off
      {"0x5aaeb6053f3e 94c9b9a09f\t33669435e7\r\nef1beaed", true, true},
      {"0X" + lower, false, false},
      {"0x" + lower.substr(1), false, false},
      {"0x" + lower + "0", false, false},
      {"0x" + lower.substr(1) + "g", false, false},
  };
  for (const auto& c : cases) {
    const auto address = read_address(c.text);
    ASSERT_EQ(address.has_value(), c.reads) << c.text;
    if (!address) continue;
    EXPECT_EQ(vz::hex::encode(*address), lower);
    // checksum_holds takes the original text, since the parsed bytes carry no case.
    EXPECT_EQ(checksum_holds(c.text, *address), c.checksum) << c.text;
  }
}

TEST(CallData, BalanceOfAndTransfer) {
  // The input is trimmed and lower-cased, then put after a 4-byte selector, left-padded to a
  // 32-byte word.
  EXPECT_EQ(balance_of_call_data(" 0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED "),
            "0x70a08231" + std::string(24, '0') + "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
  Address to{};
  to.fill(0x35);
  const auto data = transfer_call_data(to, U256(0x0102));
  // 68 bytes: the selector, the recipient padded to 32 bytes, and the amount as a 32-byte
  // big-endian word, here ending in 0102.
  ASSERT_EQ(data.size(), 68u);
  EXPECT_EQ(vz::hex::encode(data), "a9059cbb" + std::string(24, '0') + repeat("35", 20) + std::string(60, '0') + "0102");
}

// The published examples of the encoding.
TEST(Rlp, PublishedCases) {
  const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
  EXPECT_EQ(hex_of(rlp_bytes(bytes_of("dog"))), "83646f67");
  EXPECT_EQ(hex_of(rlp_list(std::vector<Bytes>{rlp_bytes(bytes_of("cat")), rlp_bytes(bytes_of("dog"))})),
            "c88363617483646f67");
  EXPECT_EQ(hex_of(rlp_bytes({})), "80");
  EXPECT_EQ(hex_of(rlp_list({})), "c0");
  // Zero encodes as the empty string, 0x80. A single byte below 0x80 stands for itself, so 0x00
  // and 15 take one byte each. 1024 needs two bytes, hence 82 0400.
  EXPECT_EQ(hex_of(rlp_integer(0)), "80");
  EXPECT_EQ(hex_of(rlp_bytes(Bytes{0x00})), "00");
  EXPECT_EQ(hex_of(rlp_integer(15)), "0f");
  EXPECT_EQ(hex_of(rlp_integer(1024)), "820400");
  // The 56-byte string is past the 55-byte short form, so its length follows in its own byte after
  // b8: 0x38 is 56.
  EXPECT_EQ(hex_of(rlp_bytes(bytes_of(lorem))), "b838" + vz::hex::encode(bytes_of(lorem)));
  // [ [], [[]], [ [], [[]] ] ]
  const Bytes empty = rlp_list({});
  const Bytes one = rlp_list(std::vector<Bytes>{empty});
  const Bytes two = rlp_list(std::vector<Bytes>{empty, one});
  EXPECT_EQ(hex_of(rlp_list(std::vector<Bytes>{empty, one, two})), "c7c0c1c0c3c0c1c0");
  // A list longer than 55 bytes takes a length of its own.
  const std::vector<Bytes> long_list(20, rlp_bytes(bytes_of("dog")));
  // 20 items of 4 bytes each make an 80-byte payload, 0x50 after the f8 prefix.
  EXPECT_EQ(hex_of(rlp_list(long_list)).substr(0, 4), "f850");
}

// ethers (tests/wallet/chain) signs the same transactions; the envelopes must match byte for byte.
TEST(SignedTransactions, MatchTheReferenceSigner) {
  const auto dir = std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/wallet/chain";
  // Without ethers installed beside the script, the test skips instead of failing.
  if (!std::filesystem::exists(dir / "node_modules/ethers")) GTEST_SKIP() << "scripts/install-deps installs ethers";
  struct Case { std::string secret; uint64_t nonce; U256 priority, max_fee, gas; uint64_t chain; std::string to; U256 value; std::string data; };
  Address recipient{};
  recipient.fill(0x35);
  const std::string token_call = vz::hex::encode(transfer_call_data(recipient, pow10(24) + 7));
  // The last two cases push the edges: a zero tip, a max fee of kU256Max / 3, the largest uint64
  // chain id, a value of kU256Max and 300 bytes of data.
  const std::vector<Case> cases = {
      {repeat("46", 32), 9, 2'000'000'000, 92'000'000'000, 21000, 80002, repeat("35", 20), pow10(18), ""},
      {"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80", 0, 0, 1, 21000, 137, "70997970c51812dc3a010c7d01b50e0d17dc79c8", 0, ""},
      {"59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d", 1'000'000, 1, kU256Max / 3, 65000, 80002, "e7f1725e7734ce288f8367e1bb143e90bb3f0512", 0, token_call},
      {"0000000000000000000000000000000000000000000000000000000000000001", 255, 127, 128, 1, 18446744073709551615ull, std::string(40, '0'), kU256Max, std::string(600, 'a')},
  };
  // The process id in the name keeps parallel runs from sharing one input file.
  const auto input = std::filesystem::temp_directory_path() / ("vz-sign-" + std::to_string(::getpid()));
  {
    std::ofstream out(input);
    // One case per line with space-separated fields. "-" stands for empty data.
    for (const auto& c : cases)
      out << c.secret << ' ' << c.nonce << ' ' << c.priority << ' ' << c.max_fee << ' ' << c.gas << ' ' << c.chain << ' ' << c.to
          << ' ' << c.value << ' ' << (c.data.empty() ? "-" : c.data) << '\n';
  }
  // The script reads the cases on stdin and prints one signed envelope per line, in the same
  // order.
  FILE* pipe = ::popen(("node " + (dir / "sign.mjs").string() + " < " + input.string()).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) printed.append(buf.data(), n);
  // A non-zero exit of the script fails the test before any output is compared.
  ASSERT_EQ(::pclose(pipe), 0);
  std::filesystem::remove(input);

  std::istringstream lines(printed);
  for (const auto& c : cases) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    // to is left empty here and filled below from the case's hex.
    Eip1559Transaction tx{c.chain, c.nonce, c.priority, c.max_fee, c.gas, {}, c.value, vz::hex::decode(c.data).value()};
    const auto to = vz::hex::decode(c.to).value();
    std::copy(to.begin(), to.end(), tx.to.begin());
    const auto secret = vz::hex::decode(c.secret).value();
    const auto raw = sign_transaction(tx, secret);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ("0x" + vz::hex::encode(*raw), expected) << "nonce " << c.nonce;
  }
}

TEST(SignedTransactions, RefuseAKeyThatCannotSign) {
  // A zero key and a 31-byte key are both refused with the same text.
  EXPECT_EQ(sign_transaction({}, std::vector<uint8_t>(32, 0)).error(), "signature error");
  EXPECT_EQ(sign_transaction({}, std::vector<uint8_t>(31, 1)).error(), "signature error");
}

}  // namespace
