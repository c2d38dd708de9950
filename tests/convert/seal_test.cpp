// Sealing payloads: chunking, recipients' public keys and what each kind of container stores.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "convert/containers.hpp"
#include "convert/seal.hpp"
#include "support.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/wxk.hpp"

using namespace vz;
using namespace vz::convert;

TEST(Seal, PublicKeyTexts) {
  // Mixed upper- and lower-case hex digits are both accepted.
  const std::string hex64 = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  // White space and a leading "0x" are stripped, and two "0x" prefixes are accepted as well; "0X",
  // odd length and non-hex digits fail as hex, while even-length hex of the wrong size, empty,
  // blank or bare "0x" fail on length.
  for (const Case& c : {Case{hex64, ""}, Case{"  0x" + hex64 + " \n", ""}, Case{"0x0x" + hex64, ""},
                        Case{"0X" + hex64, "invalid public key (expected hex)"},
                        Case{hex64.substr(1), "invalid public key (expected hex)"},
                        Case{hex64.substr(0, 62) + "zz", "invalid public key (expected hex)"},
                        Case{hex64.substr(2), "public key must be 32 bytes"},
                        Case{"", "public key must be 32 bytes"}, Case{"   ", "public key must be 32 bytes"},
                        Case{"0x", "public key must be 32 bytes"}}) {
    auto key = parse_public_key(c.text);
    // Maps acceptance to the empty string so it compares against the case's expected error.
    EXPECT_EQ(key ? "" : key.error(), c.error) << c.text;
  }
}

namespace {

using namespace vz::convert::testing;

class SealedFiles : public TempDir {};

std::string signer_key(const char* signature) { return *zaduzored::pubkey_from_signature(signature); }

zaduzored::WxkFile decoded(const std::string& bytes) { return *zaduzored::decode_wxk_file(zaduzored::as_bytes(bytes)); }

// Reads the file as playback does and decrypts every chunk with the given key; a failure is
// recorded and an empty string returned so the caller's comparison fails too.
std::string plaintext_of(const std::string& path, zaduzored::ByteView key) {
  auto file = read_wxk_for_opening(path);
  EXPECT_TRUE(file) << file.error();
  auto plain = decrypt_all_chunks(std::move(file->container), key);
  EXPECT_TRUE(plain) << plain.error();
  return plain ? std::string((*plain)->begin(), (*plain)->end()) : "";
}

// A fixed-seed xorshift generator, so payloads are incompressible-looking yet identical on every
// run and failures repeat.
std::string pseudo_random(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

}  // namespace

TEST_F(SealedFiles, PayloadIsCutIntoWholeChunks) {
  struct Case {
    size_t payload;
    std::vector<size_t> pieces;
  };
  // With 262144-byte chunks, an empty payload still gives one empty chunk, one byte over gives a
  // one-byte last chunk, and 3 * 262144 + 5 gives three full chunks then 5 bytes.
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{262144, {262144}}, Case{262145, {262144, 1}},
                        Case{3 * 262144 + 5, {262144, 262144, 262144, 5}}}) {
    std::vector<size_t> sizes;
    for (const auto& chunk : decoded(seal_file(path("cut.wxk"), std::string(c.payload, 'p'), "wav")).container.chunks)
      sizes.push_back(chunk.ct.size() - zaduzored::kTagSize);
    EXPECT_EQ(sizes, c.pieces) << c.payload;
  }
}

TEST_F(SealedFiles, OpenAndGatedContainersStoreWhatTheyShould) {
  const std::string payload = "some audio";
  auto open = decoded(seal_file(path("open.wxk"), payload, "flac"));
  // An open container stores its key in the file and has no recipient envelopes.
  ASSERT_TRUE(open.key);
  EXPECT_TRUE(open.recipients.empty());
  EXPECT_EQ(open.container.header.layers.at(0).codec, "audio/flac");
  EXPECT_TRUE(std::holds_alternative<zaduzored::OpenAccess>(open.container.header.access));

  auto gated = decoded(seal_file(path("gated.wxk"), payload, "mp3", {{"", signer_key("one")}, {"", signer_key("two")}}));
  EXPECT_FALSE(gated.key);
  ASSERT_EQ(gated.recipients.size(), 2u);
  // Same (here empty) wallet texts are kept, twice, in order.
  EXPECT_EQ(std::get<zaduzored::AllowlistAccess>(gated.container.header.access).wallets,
            (std::vector<std::string>{"", ""}));
  auto first = zaduzored::open_envelope_with_text(gated.recipients[0], "one");
  auto second = zaduzored::open_envelope_with_text(gated.recipients[1], "two");
  ASSERT_TRUE(first && second);
  // Both envelopes wrap the same content key, so either recipient decrypts the same chunks.
  EXPECT_EQ(first->view(), second->view());
  // Each envelope is bound to its own recipient: the second signature does not open the first
  // envelope.
  EXPECT_FALSE(zaduzored::open_envelope_with_text(gated.recipients[0], "two"));

  auto single = decoded(seal_file(path("single.wxk"), payload, "mp3", {{"0xabc", signer_key("one")}}));
  // A single recipient is stored as WalletAccess with its label, not as an allowlist of one.
  EXPECT_EQ(std::get<zaduzored::WalletAccess>(single.container.header.access).wallet, "0xabc");

  // The first bad key, in order, is the answer; a low-order point would let anyone open the envelope.
  for (const auto& [recipients, error] : std::vector<std::pair<std::vector<Recipient>, std::string>>{
           {{{"a", signer_key("one")}, {"b", "12"}, {"c", "zz"}}, "public key must be 32 bytes"},
           {{{"a", std::string(64, '0')}}, "public key is not a valid X25519 key"}}) {
    SealingWriter refused(path("refused.wxk"), "mp3", gated_access(recipients), false);
    // Writing succeeds with bad keys; keys are only checked at finish, and "12" fails on length
    // before "zz" is reached.
    ASSERT_TRUE(refused.write(payload));
    EXPECT_EQ(refused.finish(recipients).error(), error);
  }
}

TEST_F(SealedFiles, WrittenAsThePayloadArrivesInTheOnePieceLayout) {
  for (size_t size : {size_t{0}, size_t{1}, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 5}) {
    const std::string payload = pseudo_random(size);
    const std::string out = path("open.wxk");
    SealingWriter writer(out, "mp3", zaduzored::OpenAccess{}, true);
    // Pieces of every size, some across a chunk's end.
    for (size_t at = 0, step = 1; at < payload.size(); at += step, step = step * 7 % 300007 + 1)
      ASSERT_TRUE(writer.write(std::string_view(payload).substr(at, step)));
    ASSERT_TRUE(writer.finish({}));

    const std::string bytes = slurp(out);
    auto file = zaduzored::decode_wxk_file(zaduzored::as_bytes(bytes));
    ASSERT_TRUE(file) << size << ": " << file.error();
    // The layout is exactly what the one-piece encoder makes of the same records.
    const auto again = *zaduzored::encode_wxk_file(*file);
    // Re-encoding the decoded records must reproduce the streamed bytes exactly.
    EXPECT_TRUE(std::string(again.begin(), again.end()) == bytes) << size;
    // Chunk count is the payload size divided by kChunkSize rounded up, with at least one: 0 gives
    // 1 and 3 * kChunkSize + 5 gives 4.
    EXPECT_EQ(file->container.header.chunk_count, std::max<size_t>(1, (size + kChunkSize - 1) / kChunkSize));
    EXPECT_EQ(file->container.header.layers.at(0).codec, "audio/mp3");
    ASSERT_TRUE(file->key);
    EXPECT_TRUE(plaintext_of(out, file->key->span()) == payload) << size;
  }
}

TEST_F(SealedFiles, GatedKeysAreWrappedAtTheEndAndABadOneLeavesNothing) {
  const std::string payload = pseudo_random(kChunkSize + 10);
  const std::vector<Recipient> recipients = {{"a", signer_key("one")}, {"b", signer_key("two")}};
  SealingWriter writer(path("gated.wxk"), "wav", gated_access(recipients), false);
  ASSERT_TRUE(writer.write(payload));
  ASSERT_TRUE(writer.finish(recipients));
  auto file = *zaduzored::decode_wxk_file(zaduzored::as_bytes(slurp(path("gated.wxk"))));
  EXPECT_FALSE(file.key);
  EXPECT_EQ(std::get<zaduzored::AllowlistAccess>(file.container.header.access).wallets,
            (std::vector<std::string>{"a", "b"}));
  // The second recipient's signature recovers the content key from the envelopes.
  auto key = key_from_signature(file.recipients, SecretBytes(std::string_view("two")));
  ASSERT_TRUE(key) << key.error();
  EXPECT_TRUE(plaintext_of(path("gated.wxk"), key->span()) == payload);

  {
    // The bad key is caught at finish with the hex error, and this is not reported as a write
    // failure.
    SealingWriter refused(path("bad.wxk"), "wav", gated_access({{"a", "zz"}}), false);
    ASSERT_TRUE(refused.write(payload));
    EXPECT_EQ(refused.finish({{"a", "zz"}}).error(), "invalid public key (expected hex)");
    EXPECT_FALSE(refused.write_failure());
  }
  // Counted after the writer's scope ends: bad.wxk must not exist, so a refused finish leaves no
  // output.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1) << "only gated.wxk";
}

// The size a container will have is known from its payload's length alone, to the byte.
TEST_F(SealedFiles, TheContainerSizeIsKnownFromThePayloadLength) {
  // Audiences of zero, one and three recipients, the last with an empty label, check that size
  // depends only on their count.
  const std::vector<std::vector<Recipient>> audiences = {
      {}, {{"a", signer_key("one")}}, {{"a", signer_key("one")}, {"b", signer_key("two")}, {"", signer_key("three")}}};
  for (const auto& recipients : audiences) {
    for (size_t size : {size_t{0}, size_t{1}, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 5, 5 * kChunkSize}) {
      const std::string bytes = seal_file(path("sized.wxk"), std::string(size, 's'), "flac", recipients);
      // The header's encoded length is one input of the size formula, together with payload
      // length, chunk size, openness and recipient count.
      const auto header = zaduzored::encode_wxk_header(decoded(bytes).container.header).value();
      EXPECT_EQ(zaduzored::wxk_file_size(header.size(), size, kChunkSize, recipients.empty(), recipients.size()),
                bytes.size())
          << size << " bytes for " << recipients.size() << " recipients";
    }
  }
}

// A payload whose container would pass what the player opens is refused with the limit's text,
// up front or as it arrives, and nothing is left at the output; one byte less is taken.
TEST_F(SealedFiles, AContainerThePlayerCouldNotOpenIsNeverMade) {
  for (const bool open : {true, false}) {
    const std::vector<Recipient> recipients = open ? std::vector<Recipient>{} : std::vector<Recipient>{{"a", signer_key("one")}};
    SealingWriter writer(path("big.wxk"), "wav", open ? zaduzored::AccessPolicy{zaduzored::OpenAccess{}} : gated_access(recipients), open);
    // The largest payload that fits, found from the layout.
    const auto header = zaduzored::encode_wxk_header(decoded(seal_file(path("probe.wxk"), "", "wav", recipients)).container.header);
    const auto size_of = [&](uint64_t n) { return zaduzored::wxk_file_size(header->size(), n, kChunkSize, open, recipients.size()); };
    uint64_t low = 0, high = kMaxContainerBytes;
    while (low < high) {
      // Rounding mid up keeps the search moving when high is low + 1; rounding down would set low
      // = mid forever.
      const uint64_t mid = (low + high + 1) / 2;
      if (size_of(mid) <= kMaxContainerBytes) low = mid;
      else high = mid - 1;
    }
    ASSERT_LE(size_of(low), kMaxContainerBytes);
    // Confirms low is exactly the last payload length whose container fits.
    ASSERT_GT(size_of(low + 1), kMaxContainerBytes);
    EXPECT_TRUE(writer.admit(low)) << open;
    EXPECT_EQ(writer.admit(low + 1).error(), "container would be larger than 4294967296 bytes, the largest the player opens");

    // As it arrives: a first piece that passes the limit (pages that are never touched) is refused
    // before any of it is sealed, after a small one that was.
    ASSERT_TRUE(writer.write(std::string(kChunkSize + 1, 'x')));
    const size_t huge = static_cast<size_t>(low);
    // Anonymous read-only pages with no reserve supply a view of length low without needing that
    // much memory; added to the first piece, the total passes the limit.
    void* pages = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const auto refused = writer.write(std::string_view(static_cast<const char*>(pages), huge));
    ::munmap(pages, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), container_too_large_text());
    EXPECT_FALSE(writer.write_failure());
    // After refusal the output does not exist, and once the probe is removed the directory must be
    // empty, so no partial or temporary file is left beside the output.
    EXPECT_FALSE(fs::exists(path("big.wxk")));
    fs::remove(path("probe.wxk"));
    EXPECT_TRUE(fs::is_empty(dir_)) << "something was left beside the output";
  }
}
