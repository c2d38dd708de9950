// Sealing payloads: chunking, recipients' public keys and what each kind of container stores.
#include <gtest/gtest.h>

#include "convert/seal.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/wxk.hpp"

using namespace vz;
using namespace vz::convert;

namespace {

zaduzored::WxkFile decoded(const std::expected<zaduzored::Bytes, std::string>& bytes) {
  EXPECT_TRUE(bytes) << bytes.error();
  return *zaduzored::decode_wxk_file(*bytes);
}

}  // namespace

TEST(Seal, PayloadIsCutIntoWholeChunks) {
  struct Case {
    size_t payload;
    std::vector<size_t> pieces;
  };
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{262144, {262144}}, Case{262145, {262144, 1}},
                        Case{3 * 262144 + 5, {262144, 262144, 262144, 5}}}) {
    const std::string payload(c.payload, 'p');
    std::vector<size_t> sizes;
    for (auto piece : cut_chunks(zaduzored::as_bytes(payload))) sizes.push_back(piece.size());
    EXPECT_EQ(sizes, c.pieces) << c.payload;
    EXPECT_EQ(decoded(seal_open_wxk(zaduzored::as_bytes(payload), "wav")).container.chunks.size(), c.pieces.size());
  }
}

TEST(Seal, PublicKeyTexts) {
  const std::string hex64 = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  for (const Case& c : {Case{hex64, ""}, Case{"  0x" + hex64 + " \n", ""}, Case{"0x0x" + hex64, ""},
                        Case{"0X" + hex64, "invalid public key (expected hex)"},
                        Case{hex64.substr(1), "invalid public key (expected hex)"},
                        Case{hex64.substr(0, 62) + "zz", "invalid public key (expected hex)"},
                        Case{hex64.substr(2), "public key must be 32 bytes"},
                        Case{"", "public key must be 32 bytes"}, Case{"   ", "public key must be 32 bytes"},
                        Case{"0x", "public key must be 32 bytes"}}) {
    auto key = parse_public_key(c.text);
    EXPECT_EQ(key ? "" : key.error(), c.error) << c.text;
  }
}

TEST(Seal, OpenAndGatedContainersStoreWhatTheyShould) {
  const std::string payload = "some audio";
  const auto bytes = zaduzored::as_bytes(payload);
  auto open = decoded(seal_open_wxk(bytes, "flac"));
  ASSERT_TRUE(open.key);
  EXPECT_TRUE(open.recipients.empty());
  EXPECT_EQ(open.container.header.layers.at(0).codec, "audio/flac");
  EXPECT_TRUE(std::holds_alternative<zaduzored::OpenAccess>(open.container.header.access));

  auto pub = [](const char* signature) { return *zaduzored::pubkey_from_signature(signature); };
  auto gated = decoded(seal_gated_wxk(bytes, "mp3", {{"", pub("one")}, {"", pub("two")}}));
  EXPECT_FALSE(gated.key);
  ASSERT_EQ(gated.recipients.size(), 2u);
  // Same (here empty) wallet texts are kept, twice, in order.
  EXPECT_EQ(std::get<zaduzored::AllowlistAccess>(gated.container.header.access).wallets,
            (std::vector<std::string>{"", ""}));
  auto first = zaduzored::open_envelope_with_text(gated.recipients[0], "one");
  auto second = zaduzored::open_envelope_with_text(gated.recipients[1], "two");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->view(), second->view());
  EXPECT_FALSE(zaduzored::open_envelope_with_text(gated.recipients[0], "two"));

  auto single = decoded(seal_gated_wxk(bytes, "mp3", {{"0xabc", pub("one")}}));
  EXPECT_EQ(std::get<zaduzored::WalletAccess>(single.container.header.access).wallet, "0xabc");

  EXPECT_EQ(seal_gated_wxk(bytes, "mp3", {}).error(), "at least one recipient is required");
  EXPECT_EQ(seal_gated_wxk(bytes, "mp3", {{"a", pub("one")}, {"b", "12"}, {"c", "zz"}}).error(),
            "public key must be 32 bytes");
  // A low-order point would let anyone open the envelope.
  EXPECT_EQ(seal_gated_wxk(bytes, "mp3", {{"a", std::string(64, '0')}}).error(), "public key is not a valid X25519 key");
}
