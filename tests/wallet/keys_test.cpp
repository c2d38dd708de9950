// Recovery phrases, BIP-32 derivation and receive codes against published vectors, ethers and
// an outside QR reader.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/bounded.hpp"
#include "common/files.hpp"
#include "common/hex.hpp"
#include "error_of.hpp"
#include "oracle.hpp"
#include "wallet/crypto/bip39.hpp"
#include "wallet/crypto/hd.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/crypto/qr.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet {
namespace {

using testing::error_of;

// Decodes hex; bad text makes value() throw, which fails the test.
std::vector<uint8_t> bytes_of(std::string_view hex_text) { return hex::decode(hex_text).value(); }

// For each published entropy, the phrase must match, pass the strict check and give the listed
// seed with the passphrase "TREZOR". 16 bytes of entropy give 12 words and 32 bytes give 24.
TEST(RecoveryPhrase, PublishedEnglishVectors) {
  struct Case {
    const char* entropy;
    const char* phrase;
    const char* seed;  // with the passphrase "TREZOR"
  };
  const Case cases[] = {
      {"00000000000000000000000000000000",
       "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04"},
      {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f", "legal winner thank year wave sausage worth useful legal winner thank yellow",
       "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6260e8d9739fce1f607"},
      {"80808080808080808080808080808080", "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
       "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a0358d18d69fe4f985ec81778c1b370b652a8"},
      {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
       "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069"},
      {"9e885d952ad362caeb4efe34a8e91bd2", "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
       "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028"},
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "abandon abandon abandon abandon abandon abandon abandon abandon abandon art",
       "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561a7c3de6f5d4a10be8ed2a5e608d68f92fcc8"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote",
       "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5d4564b8ba3f05a69890ad"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> entropy = bytes_of(c.entropy);
    EXPECT_EQ(phrase_of_entropy(entropy).view(), c.phrase);
    EXPECT_TRUE(check_phrase(c.phrase).has_value()) << c.phrase;
    EXPECT_EQ(hex::encode(phrase_seed(c.phrase, "TREZOR").span()), c.seed) << c.phrase;
  }
  // The one-argument phrase_seed gives a different seed from the "TREZOR" one for the same phrase.
  EXPECT_EQ(hex::encode(phrase_seed(cases[0].phrase).span()),
            "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");
}

// check_phrase splits on single spaces, so a doubled space or another separator yields the wrong
// word count. Twelve "abandon" pass the length and word checks and fail only the checksum.
// is_valid_phrase_loosely accepts runs of spaces, tabs, newlines and U+3000 as separators, but
// neither check accepts a capital letter, a wrong length or an empty phrase.
TEST(RecoveryPhrase, StrictAndLooseChecks) {
  const std::string about = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  struct Case {
    std::string phrase;
    const char* strict;  // nullptr: accepted
    bool loose;
  };
  const Case cases[] = {
      {about, nullptr, true},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", "invalid checksum", false},
      {about + " abandon", "invalid word count", false},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandonx about", "unknown word", false},
      {"Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "unknown word", false},
      {"abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "invalid word count", true},
      {"abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "invalid word count", true},
      {"abandon abandon abandon abandon abandon abandon\n abandon abandon abandon abandon abandon\u3000about", "invalid word count", true},
      {"", "invalid word count", false},
  };
  for (const Case& c : cases) {
    const auto strict = check_phrase(c.phrase);
    if (c.strict) EXPECT_EQ(error_of(strict), c.strict) << c.phrase;
    else EXPECT_TRUE(strict.has_value()) << c.phrase;
    EXPECT_EQ(is_valid_phrase_loosely(c.phrase), c.loose) << c.phrase;
  }
}

// The word list runs from "abandon" to "zoo". Two new phrases that differ show fresh randomness on
// each call, and each phrase has 24 words that pass the strict check.
TEST(RecoveryPhrase, NewPhrasesAreValid24WordPhrases) {
  const auto& words = english_words();
  EXPECT_EQ(words.front(), "abandon");
  EXPECT_EQ(words.back(), "zoo");
  const SecretBytes first = new_phrase(), second = new_phrase();
  EXPECT_NE(first.view(), second.view());
  EXPECT_EQ(std::ranges::count(first.view(), ' '), 23);
  EXPECT_TRUE(check_phrase(first.view()).has_value());
}

// The fields of a serialised extended private key (base58check, 78 bytes).
struct DecodedXprv {
  // Byte 4 of the payload.
  uint8_t depth;
  // Bytes 9 to 12, big-endian; hardened steps show as 0x80000000 and above.
  uint32_t child_number;
  // Hex of the 32-byte chain code at offset 13 and of the 32-byte key at 46, after its 0x00 marker
  // at 45.
  std::string chain_code, key;
};
// Base58 decoding: each character multiplies the 82-byte big-endian number by 58 and adds its
// digit, so "21" gives 1 × 58 + 0 = 58 in the last byte. The 82 bytes are the 78-byte payload
// followed by a 4-byte checksum, the first four bytes of SHA-256 applied twice to the payload.
DecodedXprv decode_xprv(std::string_view text) {
  constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::vector<uint8_t> bytes(82, 0);  // big-endian accumulator
  for (char c : text) {
    // carry starts as the digit and moves from the last byte to the first, taking each byte's
    // overflow into the next higher byte.
    unsigned carry = static_cast<unsigned>(kAlphabet.find(c));
    for (size_t i = bytes.size(); i-- > 0;) {
      carry += bytes[i] * 58u;
      bytes[i] = static_cast<uint8_t>(carry);
      carry >>= 8;
    }
  }
  uint8_t once[32], twice[32];
  SHA256(bytes.data(), 78, once);
  SHA256(once, 32, twice);
  // A checksum mismatch fails the test, but the fields are still returned.
  EXPECT_TRUE(std::equal(twice, twice + 4, bytes.begin() + 78)) << text;
  const auto hex_of = [&](size_t at, size_t n) { return hex::encode(std::span(bytes).subspan(at, n)); };
  // The payload holds the version at bytes 0–3, the depth at 4, the parent fingerprint at 5–8, the
  // child number at 9–12, the chain code at 13–44 and the key data at 45–77.
  return {bytes[4], static_cast<uint32_t>(bytes[9] << 24 | bytes[10] << 16 | bytes[11] << 8 | bytes[12]),
          hex_of(13, 32), hex_of(46, 32)};
}

// Only depth, child number, chain code and key are compared, not the version or the parent
// fingerprint.
TEST(Bip32, PublishedVectorsOneAndTwo) {
  struct Case {
    const char* seed;
    const char* path;
    const char* xprv;
  };
  const char* one = "000102030405060708090a0b0c0d0e0f";
  const char* two =
      "fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a5754514e4b484542";
  const Case cases[] = {
      {one, "m", "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"},
      {one, "m/0H", "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7"},
      {one, "m/0H/1", "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs"},
      {one, "m/0H/1/2H", "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM"},
      {one, "m/0H/1/2H/2", "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"},
      {one, "m/0H/1/2H/2/1000000000", "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"},
      {two, "m", "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm55Qn3LqFtT2emdEXVYsCzC2U"},
      {two, "m/0", "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9mkrocEZXo1ex8G81dwSM1fwqWpWkeS3v86pgKt"},
      {two, "m/0/2147483647H", "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vnxVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9"},
      {two, "m/0/2147483647H/1", "xprv9zFnWC6h2cLgpmSA46vutJzBcfJ8yaJGg8cX1e5StJh45BBciYTRXSd25UEPVuesF9yog62tGAQtHjXajPPdbRCHuWS6T8XA2ECKADdw4Ef"},
      {two, "m/0/2147483647H/1/2147483646H", "xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8HFsTjSyQbLYnMpCqE2VbFWc"},
      {two, "m/0/2147483647H/1/2147483646H/2", "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefMLEcBYJUuekgW4BYPJcr9E7j"},
  };
  for (const Case& c : cases) {
    // derive_path takes the raw seed bytes and a path; "H" marks a hardened step.
    const auto key = derive_path(bytes_of(c.seed), c.path);
    ASSERT_TRUE(key.has_value()) << c.path << ": " << key.error();
    const DecodedXprv want = decode_xprv(c.xprv);
    EXPECT_EQ(key->depth, want.depth) << c.path;
    EXPECT_EQ(key->child_number, want.child_number) << c.path;
    EXPECT_EQ(hex::encode(key->chain_code.span()), want.chain_code) << c.path;
    EXPECT_EQ(hex::encode(key->key.span()), want.key) << c.path;
  }
}

// A path must be "m" followed by "/"-separated decimal steps below 2^31, each with at most one
// hardened mark, ' or H, and no blanks or signs. 2147483648 is 2^31, the hardened bit itself.
TEST(Bip32, PathsOutsideTheGrammarAreRefused) {
  for (const char* path : {"", "n/0", "m/", "m//0", "m/x", "m/2147483648", "m/0''", "m/-1", "m/0/ 1", "44'/60'"})
    EXPECT_EQ(error_of(parse_path(path)), "invalid path") << path;
  // A hardened step adds kHardened, so 44' becomes 44 + kHardened.
  EXPECT_EQ(parse_path("m/44'/60'/0'/0/7").value(),
            (std::vector<uint32_t>{44 + kHardened, 60 + kHardened, kHardened, 0, 7}));
  // "m" alone is the master key, an empty list of steps.
  EXPECT_TRUE(parse_path("m").value().empty());
}

// Three fixed and three random phrases go to hd.mjs, which prints one "key address" line per
// phrase. Each phrase is single-quoted for the shell, which suffices because phrases hold only
// lower-case words and spaces.
TEST(Bip32, FirstAccountKeysMatchEthers) {
  if (!testing::oracle_installed()) GTEST_SKIP() << "ethers is not installed (npm ci in tests/wallet/oracle)";
  std::vector<std::string> phrases = {
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
      "legal winner thank year wave sausage worth useful legal winner thank yellow",
      "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote"};
  for (int i = 0; i < 3; ++i) phrases.emplace_back(new_phrase().view());
  std::string arguments;
  for (const std::string& phrase : phrases) arguments += "'" + phrase + "' ";
  const auto printed = testing::run_oracle(arguments, "hd.mjs");
  ASSERT_TRUE(printed.has_value());
  std::string expected;
  for (const std::string& phrase : phrases) {
    const auto key = derive_mnemonic_key(phrase);
    ASSERT_TRUE(key.has_value()) << key.error();
    expected += hex::encode(key->span()) + " " + address_of_secret(key->span()).value() + "\n";
  }
  // The expected text drops its last newline before it is compared with the printed text.
  expected.pop_back();
  EXPECT_EQ(*printed, expected);
}

// Derivation accepts only the strict phrase form.
TEST(Bip32, PhraseKeysNeedTheStrictForm) {
  EXPECT_EQ(hex::encode(derive_mnemonic_key("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                            "abandon abandon about")
                            .value()
                            .span()),
            "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
  const auto spaced = derive_mnemonic_key(
      "abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
  ASSERT_FALSE(spaced.has_value());
  // The error text leaves out the phrase's words, so a phrase does not show up in error messages.
  EXPECT_EQ(spaced.error().find("abandon"), std::string::npos);
}

// The fewest bits any segmentation of `text` takes, found over every cut and every mode.
size_t fewest_bits(std::string_view text, int version) {
  // A dynamic program from the end of the text: best[i] is the fewest bits for text[i..]. It tries
  // every segment text[i..j) in every mode that segment allows, each costing a 4-bit mode header,
  // the version's count field and the data bits, plus best[j].
  const auto modes = {&qrcodegen::QrSegment::Mode::NUMERIC, &qrcodegen::QrSegment::Mode::ALPHANUMERIC,
                      &qrcodegen::QrSegment::Mode::BYTE};
  const std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  std::vector<size_t> best(text.size() + 1, SIZE_MAX);
  best[text.size()] = 0;
  for (size_t i = text.size(); i-- > 0;) {
    for (size_t j = i + 1; j <= text.size(); ++j) {
      const std::string_view part = text.substr(i, j - i);
      const size_t n = part.size();
      for (const auto* mode : modes) {
        size_t bits;
        if (mode == &qrcodegen::QrSegment::Mode::NUMERIC) {
          if (!std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) continue;
          // Numeric packs 3 digits in 10 bits and a leftover 1 or 2 digits in 4 or 7, so "12345"
          // takes 10 + 7 = 17 bits.
          bits = n / 3 * 10 + (n % 3 == 0 ? 0 : n % 3 == 1 ? 4 : 7);
        } else if (mode == &qrcodegen::QrSegment::Mode::ALPHANUMERIC) {
          if (!std::ranges::all_of(part, [&](char c) { return alnum.find(c) != std::string::npos; })) continue;
          // Alphanumeric packs pairs in 11 bits and a leftover character in 6.
          bits = n / 2 * 11 + n % 2 * 6;
        } else {
          // Byte mode takes 8 bits per byte, so the two-byte "é" costs 16.
          bits = 8 * n;
        }
        best[i] = std::min(best[i], 4 + static_cast<size_t>(mode->numCharCountBits(version)) + bits + best[j]);
      }
    }
  }
  return best[0];
}

// Seed 7 makes the 300 random texts the same on every run. Versions 1, 10 and 27 fall in the three
// ranges with different count-field widths, so the best split can change with the version. Every
// segment must be non-empty.
TEST(ReceiveCode, SegmentsAreTheShortestForEachWidthRange) {
  std::mt19937 random(7);
  const std::string pieces[] = {"0", "12345", "9876543", "AB", "XYZ:/", "a", "hello", "é", " ", "0x", "$%"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    for (int version : {1, 10, 27}) {
      const auto segments = shortest_segments(text, version);
      EXPECT_EQ(static_cast<size_t>(qrcodegen::QrSegment::getTotalBits(segments, version)), fewest_bits(text, version))
          << text << " at version " << version;
      for (const auto& segment : segments) EXPECT_GT(segment.getNumChars(), 0);
    }
  }
}

// encode_qr is expected to pick the smallest version that holds the text at MEDIUM error
// correction.
TEST(ReceiveCode, TheSmallestVersionThatHoldsTheText) {
  struct Case {
    std::string text;
    int version;  // 0: too long
  };
  // 35 digits take 4 + 10 + 117 = 131 bits, over version 1's 128. 2331 bytes and 5596 digits are
  // the most that version 40 holds at MEDIUM, so one more of either is refused.
  const Case cases[] = {
      {"0x52908400098527886E0F7030069857D2E4169EE7", 3},
      {std::string(34, '7'), 1},  // 4 + 10 + 114 bits fill version 1's 128
      {std::string(35, '7'), 2},
      {"a" + std::string(27, '5'), 1},  // one byte segment and one numeric: bytes alone need version 3
      {std::string(2331, 'q'), 40},
      {std::string(2332, 'q'), 0},
      {std::string(5596, '1'), 40},
      {std::string(5597, '1'), 0},
  };
  for (const Case& c : cases) {
    const auto code = encode_qr(c.text);
    if (c.version == 0) {
      EXPECT_EQ(error_of(code), "data too long") << c.text.size();
      // qr_svg passes the same error through.
      EXPECT_EQ(error_of(qr_svg(c.text)), "data too long");
    } else {
      ASSERT_TRUE(code.has_value()) << c.text.size();
      EXPECT_EQ(code->getVersion(), c.version) << c.text;
      EXPECT_EQ(code->getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::MEDIUM);
    }
  }
}

// A text no symbol can hold is refused before any encoding: megabytes of it answer at once and
// take no memory beyond the text (encoding 4 MB used to take seconds and hundreds of megabytes).
TEST(ReceiveCode, AnOverlongTextIsRefusedBeforeEncoding) {
  // For digits and bytes alike, a 4 MiB text must be refused within 20 s, with peak memory growing
  // by less than 32 MiB. The text is built before the baseline is read, so its own size is not
  // counted. The text and the answer are shared pointers, so the work keeps them alive if it
  // outlives the wait.
  for (const char fill : {'1', 'q'}) {
    auto text = std::make_shared<const std::string>(std::size_t{4} << 20, fill);
    auto answer = std::make_shared<std::expected<std::string, std::string>>();
    vz::testing::reset_peak_memory();
    const std::size_t before = vz::testing::peak_memory();
    ASSERT_TRUE(vz::testing::ends_within(std::chrono::seconds(20), [text, answer] { *answer = qr_svg(*text); }))
        << "4 MiB of '" << fill << "' was still being encoded after 20 s";
    // The kernel's resident counters are summed lazily, so the peak can read a little below `before`.
    const std::size_t after = vz::testing::peak_memory();
    // Growth is taken as zero when the peak reads below the baseline.
    EXPECT_LT(after > before ? after - before : 0, std::size_t{32} << 20) << fill << ": " << before << " -> " << after;
    EXPECT_EQ(error_of(*answer), "data too long") << fill;
  }
  // After the refusals, an ordinary address still encodes.
  EXPECT_TRUE(qr_svg("0x52908400098527886E0F7030069857D2E4169EE7").has_value()) << "still answering";
}

// The viewBox is the symbol size plus 8, a margin of 4 modules on each side, over a white
// background. The first dark module is drawn at (4, 4), the symbol's top-left corner. There must
// be one rect per dark module, no newline, and no copy of the address text.
TEST(ReceiveCode, MarkupDrawsEveryDarkModule) {
  const std::string address = "0x52908400098527886E0F7030069857D2E4169EE7";
  const auto code = encode_qr(address).value();
  const std::string svg = qr_svg(address).value();
  const std::string n = std::to_string(code.getSize() + 8);
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + n + " " + n +
                              "\" width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" "
                              "shape-rendering=\"crispEdges\"><rect width=\"" + n + "\" height=\"" + n +
                              "\" fill=\"#ffffff\"/><g fill=\"#0a0a0c\"><rect x=\"4\" y=\"4\" width=\"1\" height=\"1\"/>"))
      << svg.substr(0, 300);
  EXPECT_TRUE(svg.ends_with("\"/></g></svg>"));
  size_t dark = 0;
  for (int y = 0; y < code.getSize(); ++y)
    for (int x = 0; x < code.getSize(); ++x) dark += code.getModule(x, y);
  size_t drawn = 0;
  // "<rect x=" matches only module rects; the background rect starts with width.
  for (size_t at = svg.find("<rect x="); at != std::string::npos; at = svg.find("<rect x=", at + 1)) ++drawn;
  EXPECT_EQ(drawn, dark);
  EXPECT_EQ(svg.find('\n'), std::string::npos);
  EXPECT_EQ(svg.find("0x5290"), std::string::npos);
}

// rsvg-convert rasterises the markup and zbarimg reads it back.
std::optional<std::string> read_back(const std::string& svg) {
  // Renders the code at 800 by 800 on white, and zbarimg reads QR codes only, printing the raw
  // text. A failure of either tool gives nullopt. The directory is named by process id, and
  // zbarimg's trailing newline is dropped.
  const auto dir = std::filesystem::temp_directory_path() / ("vz-qr-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(vz::testing::write_file(dir / "code.svg", svg).has_value());
  const std::string command = "rsvg-convert --width 800 --height 800 --background-color white -o " +
                              (dir / "code.png").string() + " " + (dir / "code.svg").string() +
                              " && zbarimg --quiet --raw -Sdisable -Sqrcode.enable " + (dir / "code.png").string() +
                              " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  // The directory is removed before the exit status is checked.
  std::filesystem::remove_all(dir);
  if (status != 0) return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The long text mixes digits, upper- and lower-case letters and punctuation over about 1,500
// characters, so the shortest split can mix modes, and the reader must decode it exactly.
TEST(ReceiveCode, AnOutsideReaderDecodesTheText) {
  if (std::system("command -v rsvg-convert >/dev/null && command -v zbarimg >/dev/null") != 0)
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) and zbarimg (zbar-tools) are needed";
  std::string long_text = "ethereum:0x52908400098527886E0F7030069857D2E4169EE7@80002?value=";
  for (int i = 0; i < 40; ++i) long_text += "1234567890 Receive THIS, then that; ";
  for (const std::string& text : {std::string("0x52908400098527886E0F7030069857D2E4169EE7"), long_text}) {
    EXPECT_EQ(read_back(qr_svg(text).value()), text) << "version " << encode_qr(text)->getVersion();
  }
}

}  // namespace
}  // namespace vz::wallet
