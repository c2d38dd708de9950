// Reading .wxk files: inspection, play preparation, tags, signatures and damaged content.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json.hpp"
#include "convert/commands.hpp"
#include "support.hpp"
#include "../zaduzored-idod/test_util.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/keychain.hpp"

using namespace vz;
using namespace vz::convert;
using namespace vz::convert::testing;

namespace {

// Dereferences without checking, so a signature the library cannot turn into a public key ends the
// test run instead of failing one case.
std::string pubkey_of(const std::string& signature) { return *zaduzored::pubkey_from_signature(signature); }

SecretBytes secret(std::string_view text) { return SecretBytes(text); }

// Each test gets a fresh temporary directory holding one open container and one allowlist
// container sealed over the same payload, with `source` kept as the expected plaintext.
class Containers : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // More than one chunk, and tags the reader finds.
    source = slurp(fixture("stereo44k.mp3"));
    // Appending kChunkSize zero bytes makes the payload longer than one chunk, so both containers
    // hold two chunks, as the inspection test expects with "chunk_count":2.
    source += std::string(kChunkSize, '\0');
    seal_file(path("open.wxk"), source, "mp3");
    seal_file(path("gated.wxk"), source, "mp3",
              {{"0xA", pubkey_of("sig-a")}, {"0xB", pubkey_of("sig-b")}, {"0xC", pubkey_of("sig-c")}});
  }
  // Copies encoded bytes into a std::string so they can be written with spill or compared as text.
  static std::string to_text(const zaduzored::Bytes& b) { return {b.begin(), b.end()}; }
  std::string source;
};

// Folds success and failure into one string, the JSON of the info or "error " plus the message, so
// one EXPECT_EQ checks either outcome.
std::string json_of(const std::expected<WxkInfo, std::string>& info) {
  return info ? to_compact(Json(*info)) : "error " + info.error();
}

}  // namespace

TEST_F(Containers, InspectionReportsPolicyCodecAndKeys) {
  EXPECT_EQ(json_of(cmd_inspect_wxk(path("open.wxk"))),
            R"({"access":"open","wallet":null,"wallets":null,"codec":"audio/mp3","chunk_count":2,"open":true,"envelope":false})");
  EXPECT_EQ(json_of(cmd_inspect_wxk(path("gated.wxk"))),
            R"({"access":"allowlist","wallet":null,"wallets":["0xA","0xB","0xC"],"codec":"audio/mp3","chunk_count":2,"open":false,"envelope":true})");
  // One recipient gives "wallet" access with the label in "wallet" and "wallets" null, where three
  // recipients gave "allowlist".
  seal_file(path("one.wxk"), "x", "wav", {{"me", pubkey_of("s")}});
  EXPECT_EQ(json_of(cmd_inspect_wxk(path("one.wxk"))),
            R"({"access":"wallet","wallet":"me","wallets":null,"codec":"audio/wav","chunk_count":1,"open":false,"envelope":true})");

  // The stored count is reported; a header that counts chunks the file does not hold is refused.
  auto file = *whole_wxk_file(path("open.wxk"));
  // Claiming fewer chunks than the file holds is not refused: inspection reports the stored 1 even
  // though two chunks follow.
  file.container.header.chunk_count = 1;
  spill(path("recounted.wxk"), to_text(*zaduzored::encode_wxk_file(file)));
  EXPECT_NE(json_of(cmd_inspect_wxk(path("recounted.wxk"))).find(R"("chunk_count":1)"), std::string::npos);
  // A count far beyond what the file holds makes the reader run off the end, so inspection fails
  // with the end-of-file text.
  file.container.header.chunk_count = 36'028'797'002'186'750;
  spill(path("recounted.wxk"), to_text(*zaduzored::encode_wxk_file(file)));
  EXPECT_EQ(json_of(cmd_inspect_wxk(path("recounted.wxk"))), "error not a valid .wxk: io error: unexpected end of file");

  // A missing file is reported with the path and the system's message; an empty file counts as
  // truncated, not as missing.
  EXPECT_TRUE(cmd_inspect_wxk(path("missing.wxk")).error().starts_with("read " + path("missing.wxk") + ": No such file"));
  spill(path("empty.wxk"), "");
  EXPECT_EQ(cmd_inspect_wxk(path("empty.wxk")).error(), "not a valid .wxk: io error: unexpected end of file");
}

TEST_F(Containers, PlaintextComesBackWholeForTheRightKey) {
  auto open = playable_open_wxk(path("open.wxk"));
  ASSERT_TRUE(open) << open.error();
  EXPECT_EQ(std::string((*open)->begin(), (*open)->end()), source);

  // The second recipient's signature, pasted with white space around it.
  for (const char* pasted : {"sig-b", "  sig-b  ", "sig-b\n", "\tsig-b\r\n"}) {
    auto gated = playable_gated_wxk(path("gated.wxk"), secret(pasted));
    ASSERT_TRUE(gated) << pasted << ": " << gated.error();
    EXPECT_EQ((*gated)->size(), source.size());
  }
}

TEST_F(Containers, EachRefusalHasItsText) {
  const std::string gated = path("gated.wxk"), open = path("open.wxk");
  const std::string not_recipient(kNotARecipient);
  // Asking to play a gated file without a signature is refused with its own text, distinct from
  // kNotARecipient.
  EXPECT_EQ(playable_open_wxk(gated).error(), "this file is wallet-gated \u2014 connect the wallet to play");
  EXPECT_EQ(playable_gated_wxk(gated, secret("stranger")).error(), not_recipient);
  // A signature of only white space trims to nothing and gets the same answer as a wrong one.
  EXPECT_EQ(playable_gated_wxk(gated, secret("  ")).error(), not_recipient);
  // An open file's stored key is never a fallback for a signature.
  EXPECT_EQ(playable_gated_wxk(open, secret("sig-a")).error(), not_recipient);
  EXPECT_EQ(cmd_wxk_metadata(open, secret("sig-a")).error(), not_recipient);

  // For metadata, no signature at all and a white-space-only one both give the gated text, which
  // lacks the "to play" ending used by playback.
  for (const std::optional<SecretBytes>& none : {std::optional<SecretBytes>(), std::optional(secret(" \n"))})
    EXPECT_EQ(cmd_wxk_metadata(gated, none).error(), "this file is wallet-gated \u2014 connect the wallet");
}

TEST_F(Containers, TagsComeFromTheDecryptedContent) {
  auto open = cmd_wxk_metadata(path("open.wxk"), std::nullopt);
  ASSERT_TRUE(open) << open.error();
  EXPECT_GT(open->duration_seconds, 2.5);
  auto gated = cmd_wxk_metadata(path("gated.wxk"), secret(" sig-c "));
  ASSERT_TRUE(gated) << gated.error();
  // The gated file yields exactly the open file's duration, so the same decrypted bytes reach the
  // tag reader whichever access path is taken.
  EXPECT_DOUBLE_EQ(gated->duration_seconds, open->duration_seconds);
}

TEST_F(Containers, DamagedOrForeignChunksDoNotDecrypt) {
  // One flipped byte in the middle of the second chunk's sealed text.
  auto file = *whole_wxk_file(path("open.wxk"));
  // Chunks are authenticated, so a single changed bit makes decryption fail instead of yielding
  // altered audio; playback and decoding both report kCannotDecrypt.
  file.container.chunks[1].ct[100] ^= 0x01;
  spill(path("flipped.wxk"), to_text(*zaduzored::encode_wxk_file(file)));
  EXPECT_EQ(playable_open_wxk(path("flipped.wxk")).error(), kCannotDecrypt);
  EXPECT_EQ(decoded_source(path("flipped.wxk")).error(), kCannotDecrypt);

  // Two layers under two keys: one key cannot open both.
  const std::string a = "first layer", b = "second layer";
  zaduzored::testing::ContainerContents contents;
  contents.layers = {{"audio/mp3", {zaduzored::as_bytes(a)}}, {"audio/mp3", {zaduzored::as_bytes(b)}}};
  auto keys = zaduzored::derive_layer_keys(2);
  // The file stores keys[0] as its open key and has no recipients, so the first layer decrypts but
  // the second, sealed under keys[1], does not, and playback fails as a whole.
  zaduzored::WxkFile layered{zaduzored::testing::seal_container(contents, keys), keys[0], {}};
  spill(path("layered.wxk"), to_text(*zaduzored::encode_wxk_file(layered)));
  EXPECT_EQ(playable_open_wxk(path("layered.wxk")).error(), kCannotDecrypt);
}

TEST_F(Containers, OpeningReadsAFileAsTheWholeFileReaderDoes) {
  // Sealed texts that end inside, exactly at and past the reader's 16 KiB buffer, one far larger.
  std::vector<zaduzored::Bytes> chunks;
  for (size_t size : {0, 1, 16383, 16384, 16385, 3, 300000}) {
    zaduzored::Bytes chunk(size);
    // Filling with i * 7 + size, truncated to a byte, gives each chunk different content so
    // misordered or misjoined chunks would not compare equal; the size 0 chunk stays empty.
    for (size_t i = 0; i < size; ++i) chunk[i] = static_cast<uint8_t>(i * 7 + size);
    chunks.push_back(std::move(chunk));
  }
  zaduzored::testing::ContainerContents contents;
  contents.layers.push_back({"audio/mp3", {}});
  std::string joined;
  for (const zaduzored::Bytes& c : chunks) {
    contents.layers[0].chunks.emplace_back(c);
    joined.append(c.begin(), c.end());
  }
  auto keys = zaduzored::derive_layer_keys(1);
  // Sealing with keys[0] stored makes this an open file, so playable_open_wxk needs no signature
  // to check the joined plaintext.
  const std::string bytes = to_text(*zaduzored::encode_wxk_file({zaduzored::testing::seal_container(contents, keys), keys[0], {}}));
  spill(path("sizes.wxk"), bytes);
  auto opened = playable_open_wxk(path("sizes.wxk"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::string((*opened)->begin(), (*opened)->end()), joined);

  // Whatever the whole-file reader refuses, opening and inspection refuse with the same text.
  std::filesystem::create_directory(path("folder.wxk"));
  spill(path("empty.wxk"), "");
  // An offset reckoned back from the end by a fixed size per chunk; the cut at proofs_start + 20
  // ends inside that trailing region rather than among the chunks.
  const size_t proofs_start = bytes.size() - 8 - 33 - 8 - chunks.size() * (8 + 3 * 33);
  for (size_t cut : {size_t{100}, size_t{200}, bytes.size() / 2, proofs_start + 20, bytes.size() - 1})
    spill(path("cut-" + std::to_string(cut) + ".wxk"), bytes.substr(0, cut));
  // Walks every entry in the directory, including the two SetUp files, the folder, the empty file
  // and each cut, and compares only those the whole-file reader refuses, so all three entry points
  // must give its exact error text.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().string();
    if (const auto whole = whole_wxk_file(name); !whole) {
      EXPECT_EQ(playable_open_wxk(name).error(), whole.error()) << name;
      EXPECT_EQ(read_wxk_for_opening(name).error(), whole.error()) << name;
      EXPECT_EQ(cmd_inspect_wxk(name).error(), whole.error()) << name;
    }
  }
  // The missing file is not in the directory listing, so it is compared on its own.
  EXPECT_EQ(playable_open_wxk(path("missing.wxk")).error(), whole_wxk_file(path("missing.wxk")).error());
  EXPECT_TRUE(whole_wxk_file(path("folder.wxk")).error().starts_with("read " + path("folder.wxk") + ": "));

  // Bytes after the last field change nothing.
  spill(path("longer.wxk"), bytes + "trailing");
  auto longer = playable_open_wxk(path("longer.wxk"));
  ASSERT_TRUE(longer) << longer.error();
  // Compares the decrypted plaintexts, so trailing bytes must be ignored without altering what is
  // played.
  EXPECT_EQ(**longer, **opened);
}

TEST(ContainerKey, MessageAndPublicKeyOfASignature) {
  EXPECT_EQ(cmd_encryption_message().size(), 141u);
  EXPECT_EQ(cmd_derive_pubkey(SecretBytes(std::string_view(""))).error(), "signature is required");
  // White space alone counts as no signature, with the same text as an empty one.
  EXPECT_EQ(cmd_derive_pubkey(SecretBytes(std::string_view(" \n "))).error(), "signature is required");
  auto plain = cmd_derive_pubkey(SecretBytes(std::string_view("0xfeed")));
  ASSERT_TRUE(plain);
  // The derived key has the 64-character length that parse_public_key in the sealing tests
  // accepts.
  EXPECT_EQ(plain->size(), 64u);
  // Spaces and a newline around the signature are trimmed, so the same key results.
  EXPECT_EQ(*cmd_derive_pubkey(SecretBytes(std::string_view("  0xfeed\n"))), *plain);
}
