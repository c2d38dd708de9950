// Keccak-256, keys and EIP-55 addresses against published vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex.hpp"
#include "wallet/crypto/keccak.hpp"
#include "wallet/crypto/keys.hpp"

namespace vz::wallet {
namespace {

// Decodes hex; bad text makes value() throw, which fails the test.
std::vector<uint8_t> bytes_of(std::string_view hex_text) { return hex::decode(hex_text).value(); }

// The digests are Keccak-256 with its original padding, not SHA3-256. The million-byte input spans
// thousands of 136-byte blocks. 135 bytes leave a single byte for both padding bits, while 136
// bytes push the padding into a whole second block.
TEST(Keccak256, PublishedVectorsAndRateBoundaries) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "45d3b367a6904e6e8d502ee04999a7c27647f91fa845d456525fd352ae3d7371"},
      {std::string(1'000'000, 'a'), "fadae6b49f129bbb812be8407b7b2894f34aecf6dbd1f9b0f0c7e9853098fc96"},
      // One byte short of a block (padding bytes share one byte) and exactly one block.
      {std::string(135, 'a'), "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446"},
      {std::string(136, 'a'), "a6c4d403279fe3e0af03729caada8374b5ca54d8065329a3ebcaeb4b60aa386e"},
  };
  // The length is printed on failure instead of the input, which can be a megabyte long.
  for (const Case& c : cases) EXPECT_EQ(hex::encode(keccak256(c.input)), c.digest) << "length " << c.input.size();
}

// A 7-byte first piece ends inside the first 8-byte lane, so update must carry partial input
// across calls. The 300 bytes also cross two 136-byte block boundaries.
TEST(Keccak256, PiecewiseUpdatesMatchOneShot) {
  const std::string input(300, 'x');
  Keccak256 h;
  h.update(std::span(reinterpret_cast<const uint8_t*>(input.data()), 7));
  h.update(std::span(reinterpret_cast<const uint8_t*>(input.data()) + 7, input.size() - 7));
  EXPECT_EQ(h.finish(), keccak256(input));
}

// Hex decoding ignores letter case, so checksum_address must restore each address's exact mixed
// case from its 20 raw bytes.
TEST(Addresses, ChecksumFormOfTheEip55Document) {
  for (const char* address : {"0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
                              "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26",
                              "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
                              "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb"}) {
    // address + 2 skips the "0x".
    const auto raw = bytes_of(std::string(address + 2));
    EXPECT_EQ(checksum_address(std::span<const uint8_t, 20>(raw.data(), 20)), address);
  }
}

// The secret 1 and a second fixed key map to fixed addresses in checksum form.
TEST(Addresses, SecretKeysAndTheirAddresses) {
  std::vector<uint8_t> one(32, 0);
  one[31] = 1;
  EXPECT_EQ(address_of_secret(one).value(), "0x2W0X2965835K16452z4EeMm0s1M4735553440Wzh");
  EXPECT_EQ(address_of_secret(bytes_of("7a25969b6df2f315f2043eb0f401fbfeb10f706daca2550f2252c6a893e915ba")).value(),
            "0x008AeEda4D805471dF9b2A5B0f38A0C3bCBA786b");

  const std::vector<uint8_t> invalid[] = {
      std::vector<uint8_t>(32, 0),                                                         // zero
      bytes_of("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"),          // the group order
      std::vector<uint8_t>(32, 0xff),                                                      // above it
      std::vector<uint8_t>(31, 1),                                                         // short
  };
  // Zero, the order, a value above it and a 31-byte key are refused by all three calls;
  // address_of_secret reports them as "signature error".
  for (const auto& key : invalid) {
    EXPECT_FALSE(is_valid_secret_key(key));
    EXPECT_EQ(address_of_secret(key).error(), "signature error");
    EXPECT_FALSE(UnlockedKey::from_secret(key).has_value());
  }
  // A valid key yields an unlocked key whose address and stored secret match the input.
  auto unlocked = UnlockedKey::from_secret(one).value();
  EXPECT_EQ(unlocked->address(), "0x2W0X2965835K16452z4EeMm0s1M4735553440Wzh");
  EXPECT_TRUE(std::ranges::equal(unlocked->secret(), one));
}

}  // namespace
}  // namespace vz::wallet
