// Sealing layers into a container and opening its chunks: the exact nonces, associated data and
// leaves, and which tampering each check catches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <variant>

#include "common/hex.hpp"
#include "common/invariant.hpp"
#include "common/text.hpp"
#include "test_util.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/labels.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace zaduzored {
namespace {

using testing::ContainerContents;
using testing::key_of;
using testing::LayerInput;
using testing::open_one;
using testing::seal_container;
using testing::text_bytes;

// A file of tests/zaduzored-idod/golden (made by make_golden.cpp).
std::string golden(std::string_view name) {
  // The golden directory comes from a build-time definition, and the file is opened in binary mode
  // so bytes are read exactly as checked in.
  std::ifstream in(std::filesystem::path(ZADUZORED_GOLDEN_DIR) / name, std::ios::binary);
  // A missing file records a failure but does not stop the test; reading then yields an empty
  // string, so later checks fail instead of crashing.
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the file's characters into Bytes so they can be compared with opened plaintext.
Bytes golden_bytes(std::string_view name) {
  const std::string text = golden(name);
  return {text.begin(), text.end()};
}

// Files sealed by an earlier build, checked in with their plaintext and keys: files sealed today
// must open in every later build, so a change of the format itself (its labels, its encoding, how
// nonces, associated data, envelopes or the proof tree are made) fails here. Both ways of reading
// a file open them.
TEST(GoldenFiles, OpenToTheirPlaintextInEveryLaterBuild) {
  const Bytes plaintext = golden_bytes("plaintext.txt");
  // Trimming drops the trailing newline of the checked-in text, since the exact signature text is
  // what opens the envelope.
  const std::string signature(vz::text::trim(golden("signature.txt")));
  const std::string wallet(vz::text::trim(golden("wallet.txt")));
  for (const char* name : {"open.wxk", "gated.wxk"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = golden_bytes(name);
    auto whole = decode_wxk_file(bytes);
    ASSERT_TRUE(whole) << whole.error();
    const Header& header = whole->container.header;
    // More than two chunks means at least one proof passes through an inner node rather than
    // pairing two leaves directly.
    EXPECT_GT(header.chunk_count, 2u) << "the proof tree has inner nodes";
    ASSERT_EQ(header.layers.size(), 1u);
    EXPECT_EQ(header.layers[0].codec, "audio/mp3");
    std::optional<vz::SecretBytes> key;
    // The open file carries its key inside, while the gated file holds no key and one recipient
    // envelope that only the signature opens.
    if (std::string_view(name) == "open.wxk") {
      EXPECT_TRUE(std::holds_alternative<OpenAccess>(header.access));
      EXPECT_TRUE(whole->recipients.empty());
      key = whole->key;
    } else {
      ASSERT_TRUE(std::holds_alternative<WalletAccess>(header.access));
      EXPECT_EQ(std::get<WalletAccess>(header.access).wallet, wallet);
      EXPECT_FALSE(whole->key);
      ASSERT_EQ(whole->recipients.size(), 1u);
      // A single trailing space must fail, so the envelope key depends on the exact signature text
      // and not on a loose match.
      EXPECT_FALSE(open_envelope_with_text(whole->recipients[0], signature + " "));
      key = open_envelope_with_text(whole->recipients[0], signature);
    }
    ASSERT_TRUE(key);
    // The whole-file reader's container is opened first; the packed reader below reads the same
    // bytes through a source and must give the same plaintext.
    const auto opened = open_all_chunks(whole->container, key->span());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plaintext);

    ByteViewSource source(bytes);
    auto packed = decode_wxk_packed(source, bytes.size());
    ASSERT_TRUE(packed) << packed.error();
    const auto opened_packed = open_all_chunks(std::move(packed->container), key->span());
    ASSERT_TRUE(opened_packed);
    EXPECT_EQ(*opened_packed, plaintext);
  }

  // The lower layers' keys of a container of several layers.
  const std::string chain = golden("layer-keys.txt");
  // The first 64 hex characters are the upper key; one character separates it from the next 64,
  // which must be the key derived for layer 0.
  const auto upper = vz::hex::decode(chain.substr(0, 64));
  // At least 129 characters are needed, 64 + 1 + 64, so the substr below stays in range.
  ASSERT_TRUE(upper && chain.size() >= 129);
  EXPECT_EQ(hex_lower(derive_layer_key(0, *upper).span()), chain.substr(65, 64));
}

// The text a recipient's wallet signs: its signature is the recipient's key, so another text
// would leave every gated file unopened.
TEST(Labels, TheSignedMessageIsTheOneRecipientsSigned) {
  // Compared byte for byte, so a change to even one space or punctuation mark fails here.
  EXPECT_EQ(labels::kSignMessage,
            "VevoZodid: signing this derives your DuziVozid file key; anyone with the signature can open files "
            "sealed to you. Never sign it anywhere else.");
}

// Each layer gets the codec "audio/l" plus its position, such as "audio/l1"; access and mode keep
// their defaults, and a missing id lets sealing pick one (see IdsNoncesAndSizes).
ContainerContents request_of(const std::vector<std::vector<Bytes>>& layers, std::optional<std::string> id = std::nullopt) {
  ContainerContents request;
  for (size_t l = 0; l < layers.size(); ++l) {
    LayerInput input{"audio/l" + std::to_string(l), {}};
    for (const Bytes& chunk : layers[l]) input.chunks.emplace_back(chunk);
    request.layers.push_back(std::move(input));
  }
  request.id = std::move(id);
  return request;
}

TEST(SealContainer, NumbersChunksAndBindsThemToTheirPlace) {
  const std::vector<std::vector<Bytes>> layers{{text_bytes("a0"), text_bytes("a1"), text_bytes("a2")},
                                               {text_bytes("b0"), text_bytes("b1")}};
  ContainerContents request = request_of(layers, "abc");
  request.access = WalletAccess{"0xWallet"};
  request.mode = ContainerMode::Reserved;
  // One key per layer, in layer order.
  const std::vector<vz::SecretBytes> keys{key_of(1), key_of(2)};
  const SealedContainer c = seal_container(request, keys);

  EXPECT_EQ(c.header.version, 1);
  EXPECT_EQ(c.header.mode, ContainerMode::Reserved);
  EXPECT_EQ(c.header.id, "abc");
  EXPECT_EQ(std::get<WalletAccess>(c.header.access).wallet, "0xWallet");
  ASSERT_EQ(c.header.layers.size(), 2u);
  EXPECT_EQ(c.header.layers[1].id, 1u);
  EXPECT_EQ(c.header.layers[1].codec, "audio/l1");
  // The count covers every layer: 3 + 2 = 5.
  EXPECT_EQ(c.header.chunk_count, 5u);
  ASSERT_EQ(c.chunks.size(), 5u);

  std::vector<Hash> leaves;
  uint64_t seq = 0;
  for (uint64_t l = 0; l < 2; ++l) {
    // seq runs on across layers while i restarts, so layer 1 index 0 is seq 3.
    for (uint64_t i = 0; i < layers[l].size(); ++i, ++seq) {
      const SealedChunk& chunk = c.chunks[seq];
      EXPECT_EQ(chunk.layer, l);
      EXPECT_EQ(chunk.index, i);
      EXPECT_EQ(chunk.seq, seq);
      Nonce nonce{};
      std::copy(c.header.nonce_prefix.begin(), c.header.nonce_prefix.end(), nonce.begin());
      nonce[23] = static_cast<uint8_t>(seq);  // big-endian counter: 00 00 00 03 for seq 3
      EXPECT_EQ(chunk_nonce(c.header.nonce_prefix, seq), nonce);
      // For layer 1 index 0 this is "DuziVozid-chkabc/l1/i0": the id, layer and index all enter
      // the AAD, so moving a chunk breaks decryption.
      const std::string aad = "DuziVozid-chkabc/l" + std::to_string(l) + "/i" + std::to_string(i);
      // Sealing again with the same key, nonce and AAD must reproduce the stored ciphertext
      // exactly.
      EXPECT_EQ(chunk.ct, aead_encrypt(keys[l].span(), nonce, layers[l][i], as_bytes(aad)));
      // little-endian counter in the leaf: 03 00 00 00 for seq 3
      EXPECT_EQ(leaf_hash(seq, chunk.ct), blake3({Bytes{static_cast<uint8_t>(seq), 0, 0, 0}, chunk.ct}));
      // Leaves are collected in seq order, and the tree built from them must equal the stored root
      // and proofs.
      leaves.push_back(leaf_hash(seq, chunk.ct));
      EXPECT_EQ(open_one(c, seq, keys[l].span()), layers[l][i]);
    }
  }
  const MerkleTree tree = build_merkle(leaves);
  EXPECT_EQ(c.header.merkle_root, tree.root);
  EXPECT_EQ(c.proofs, tree.proofs);
}

TEST(SealContainer, IdsNoncesAndSizes) {
  const Bytes empty_chunk;
  const SealedContainer anonymous = seal_container(request_of({{empty_chunk}}), std::vector{key_of(1)});
  // With no id given, sealing makes 32 lowercase hex characters.
  EXPECT_EQ(anonymous.header.id.size(), 32u);
  EXPECT_EQ(anonymous.header.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(anonymous.chunks[0].ct.size(), kTagSize) << "an empty chunk seals to its tag";

  // An empty id is kept as empty rather than replaced, so only an absent id is generated.
  const SealedContainer no_id = seal_container(request_of({{empty_chunk}}, ""), std::vector{key_of(1)});
  EXPECT_EQ(no_id.header.id, "");
  EXPECT_EQ(chunk_aad("", 0, 0), text_bytes("DuziVozid-chk/l0/i0"));
  EXPECT_EQ(open_one(no_id, 0, key_of(1).span()), Bytes{});

  // Only the low 32 bits of the sequence number enter the nonce and the leaf.
  const uint64_t wrapped = (uint64_t{1} << 32) + 3;
  // wrapped is 4294967299; dropping the high word leaves 3.
  EXPECT_EQ(chunk_nonce(NoncePrefix{}, wrapped), chunk_nonce(NoncePrefix{}, 3));
  EXPECT_EQ(leaf_hash(wrapped, Bytes{1}), leaf_hash(3, Bytes{1}));

  const std::vector<std::vector<Bytes>> input{{text_bytes("x"), text_bytes("y")}};
  // Sealing the same input twice with the same key still differs everywhere, since each seal draws
  // a fresh id and nonce prefix.
  const SealedContainer a = seal_container(request_of(input), std::vector{key_of(1)});
  const SealedContainer b = seal_container(request_of(input), std::vector{key_of(1)});
  EXPECT_NE(a.header.id, b.header.id);
  EXPECT_NE(a.header.nonce_prefix, b.header.nonce_prefix);
  EXPECT_NE(a.chunks[0].ct, b.chunks[0].ct);
  EXPECT_NE(a.chunks[1].ct, b.chunks[1].ct);
  EXPECT_NE(a.header.merkle_root, b.header.merkle_root);
}

TEST(SealContainer, EmptyLayersAndKeyCount) {
  // With no chunks, the root is the hash of empty input and there are no proofs, so any sequence
  // number reports ChunkMissing.
  const SealedContainer empty = seal_container(request_of({{}, {}}), std::vector{key_of(1), key_of(2)});
  EXPECT_EQ(empty.header.layers.size(), 2u);
  EXPECT_TRUE(empty.chunks.empty());
  EXPECT_TRUE(empty.proofs.empty());
  EXPECT_EQ(empty.header.merkle_root, blake3(Bytes{}));
  EXPECT_EQ(empty.header.chunk_count, 0u);
  for (uint64_t seq : {0, 1, 7}) EXPECT_EQ(open_one(empty, seq, key_of(1).span()).error(), ChunkError::ChunkMissing);

  const Bytes chunk = text_bytes("x");
  // One layer with two keys breaks the rule that keys and layers match in number.
  EXPECT_THROW(seal_container(request_of({{chunk}}), std::vector{key_of(1), key_of(2)}), vz::BrokenInvariant);
  // Chunks come layer by layer.
  ContainerSealer sealer({"a", "b"}, {key_of(1), key_of(2)}, OpenAccess{});
  // Sealing may begin at layer 1, skipping layer 0, but may not go back to it or past the last
  // layer.
  sealer.seal(1, chunk);
  EXPECT_THROW(sealer.seal(0, chunk), vz::BrokenInvariant);
  EXPECT_THROW(sealer.seal(2, chunk), vz::BrokenInvariant);
}

// Each row alters a sealed one-layer container of five chunks and names the error expected for
// every sequence number it affects; all other chunks must still open.
struct Tamper {
  // Row name, also used as the test's name.
  const char* name;
  // May change the container, the key used to open it, or both.
  std::function<void(SealedContainer&, vz::SecretBytes& key)> alter;
  // Failures by sequence number; keys of 5 or more name chunks that only exist after the
  // alteration.
  std::map<uint64_t, ChunkError> expected;
};

// Recomputes leaves from each stored chunk's seq and ciphertext in stored order, so an altered
// ciphertext gets a valid proof; the AEAD check then has to catch it as DecryptFailed instead of
// BadProof.
void rebuild_tree(SealedContainer& c) {
  std::vector<Hash> leaves;
  for (const SealedChunk& chunk : c.chunks) leaves.push_back(leaf_hash(chunk.seq, chunk.ct));
  MerkleTree tree = build_merkle(leaves);
  c.header.merkle_root = tree.root;
  c.proofs = std::move(tree.proofs);
}

constexpr uint64_t kChunks = 5;
// Every sequence number 0 to 4 gets the same error.
std::map<uint64_t, ChunkError> all(ChunkError e) {
  std::map<uint64_t, ChunkError> out;
  for (uint64_t s = 0; s < kChunks; ++s) out[s] = e;
  return out;
}

using enum ChunkError;
// BadProof marks a leaf that no longer matches the root through its proof; DecryptFailed marks a
// proof that holds while key, nonce or AAD no longer fit.
const Tamper kTampers[] = {
    {"Untouched", [](SealedContainer&, vz::SecretBytes&) {}, {}},
    {"SwappedSealedTexts", [](SealedContainer& c, vz::SecretBytes&) { std::swap(c.chunks[1].ct, c.chunks[2].ct); },
     {{1, BadProof}, {2, BadProof}}},
    {"RemovedLastProof", [](SealedContainer& c, vz::SecretBytes&) { c.proofs.pop_back(); }, {{4, BadProof}}},
    {"AlteredSealedText", [](SealedContainer& c, vz::SecretBytes&) { c.chunks[3].ct[0] ^= 1; }, {{3, BadProof}}},
    {"AlteredSealedTextWithRebuiltTree",
     [](SealedContainer& c, vz::SecretBytes&) {
       // Flipping one bit is enough to change both the leaf and the tag check.
       c.chunks[3].ct[0] ^= 1;
       rebuild_tree(c);
     },
     {{3, DecryptFailed}}},
    {"SealedTextShorterThanATag",
     [](SealedContainer& c, vz::SecretBytes&) {
       // A ciphertext shorter than its tag must fail as DecryptFailed, with its proof still valid
       // after the rebuild.
       c.chunks[2].ct.resize(kTagSize - 1);
       rebuild_tree(c);
     },
     {{2, DecryptFailed}}},
    {"StoredOutOfOrder", [](SealedContainer& c, vz::SecretBytes&) { std::swap(c.chunks[0], c.chunks[3]); }, {}},
    {"ChangedLayer", [](SealedContainer& c, vz::SecretBytes&) { c.chunks[1].layer = 1; }, {{1, DecryptFailed}}},
    {"ChangedIndex", [](SealedContainer& c, vz::SecretBytes&) { c.chunks[2].index = 3; }, {{2, DecryptFailed}}},
    {"ChangedId", [](SealedContainer& c, vz::SecretBytes&) { c.header.id += "x"; }, all(DecryptFailed)},
    {"ChangedNoncePrefix", [](SealedContainer& c, vz::SecretBytes&) { c.header.nonce_prefix[0] ^= 1; },
     all(DecryptFailed)},
    {"ChangedRoot", [](SealedContainer& c, vz::SecretBytes&) { c.header.merkle_root[31] ^= 1; }, all(BadProof)},
    {"KeyOfAnotherContainer", [](SealedContainer&, vz::SecretBytes& key) { key = key_of(9); }, all(DecryptFailed)},
    {"MissingSequenceNumber", [](SealedContainer& c, vz::SecretBytes&) { c.chunks[4].seq = 99; },
     {{4, ChunkMissing}, {99, BadProof}}},
    {"DuplicateStoredFirstWins",
     [](SealedContainer& c, vz::SecretBytes&) {
       // Each duplicate has a flipped byte, so opening it instead of the genuine chunk would show
       // as a failure.
       SealedChunk late = c.chunks[1];
       late.ct[0] ^= 1;
       c.chunks.push_back(late);  // after the genuine seq 1: ignored
       SealedChunk early = c.chunks[0];
       early.ct[0] ^= 1;
       c.chunks.insert(c.chunks.begin(), early);  // before the genuine seq 0: the one opened
     },
     {{0, BadProof}}},
    {"HeaderFieldsThatPlayNoPart",
     [](SealedContainer& c, vz::SecretBytes&) {
       // None of these enter a nonce, AAD or leaf, so every chunk still opens; the encoded copy
       // below lowers chunk_count to fit.
       c.header.chunk_count = 1000;
       c.header.layers.clear();
       c.header.version = 7;
       c.header.mode = ContainerMode::Reserved;
       c.header.access = AnyWalletAccess{};
     },
     {}},
};

// Lets gtest print a row by name in failure messages.
void PrintTo(const Tamper& row, std::ostream* os) { *os << row.name; }

class TamperTest : public ::testing::TestWithParam<Tamper> {};

TEST_P(TamperTest, OpensOnlyWhatIsIntact) {
  std::vector<Bytes> plain;
  for (uint64_t i = 0; i < kChunks; ++i) plain.push_back(text_bytes("chunk " + std::to_string(i)));
  // One layer of five chunks under the id "tamper", with the key of 1.
  SealedContainer c = seal_container(request_of({plain}, "tamper"), std::vector{key_of(1)});
  vz::SecretBytes key = key_of(1);
  GetParam().alter(c, key);

  std::map<uint64_t, ChunkError> expected = GetParam().expected;
  // Built once after the alteration and reused for every sequence number, so it reflects the
  // tampered chunk list.
  const ChunkIndex index(c);
  for (uint64_t seq = 0; seq < kChunks; ++seq) {
    // The plaintext goes onto the end of what the buffer holds, which a failure leaves alone.
    Bytes out = text_bytes("before");
    // Opening through the index finds each chunk by its seq, not its position, which is why
    // StoredOutOfOrder expects no failure.
    const auto opened = open_chunk(c, index, seq, key.span(), out);
    Bytes want = text_bytes("before");
    if (const auto it = expected.find(seq); it != expected.end()) {
      ASSERT_FALSE(opened) << "seq " << seq;
      EXPECT_EQ(opened.error(), it->second) << "seq " << seq;
    } else {
      ASSERT_TRUE(opened) << "seq " << seq;
      want.insert(want.end(), plain[seq].begin(), plain[seq].end());
    }
    EXPECT_EQ(out, want) << "seq " << seq;
  }
  // Only MissingSequenceNumber has such a key: seq 99 is stored but has no proof.
  for (const auto& [seq, error] : expected) {
    if (seq >= kChunks) {
      EXPECT_EQ(open_one(c, seq, key.span()).error(), error) << "seq " << seq;
    }
  }

  // Opened whole, the container stops at its first failing sequence number; the packed form of its
  // file, decrypted in place, stops at the same one with the same error.
  const auto whole = open_all_chunks(c, key.span());
  // The map is ordered by seq, so this is the lowest failing chunk below 5; for SwappedSealedTexts
  // it is seq 1 with BadProof.
  const auto first_failure = std::find_if(expected.begin(), expected.end(), [](const auto& e) { return e.first < kChunks; });
  if (first_failure == expected.end()) {
    ASSERT_TRUE(whole);
  } else {
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), first_failure->second);
  }
  // Stored with no key and no recipients, since only the chunks are opened here.
  WxkFile stored{c, std::nullopt, {}};
  // (The reader refuses a header that counts chunks the file does not hold.)
  stored.container.header.chunk_count = std::min<uint64_t>(c.header.chunk_count, c.chunks.size());
  const Bytes bytes = *encode_wxk_file(stored);
  ByteViewSource source(bytes);
  auto packed = decode_wxk_packed(source, bytes.size());
  ASSERT_TRUE(packed) << packed.error();
  // The whole result is compared, so the packed path must match both the plaintext on success and
  // the error on failure.
  EXPECT_EQ(open_all_chunks(std::move(packed->container), key.span()), whole);
}

// Each row's name becomes its test's suffix, so names must stay unique and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Container, TamperTest, ::testing::ValuesIn(kTampers),
                         [](const ::testing::TestParamInfo<Tamper>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zaduzored
