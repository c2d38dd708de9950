// The primitives against published vectors and b3sum, and the layer key chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "common/invariant.hpp"
#include "test_util.hpp"
#include "zaduzored-idod/src/crypto.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace zaduzored {
namespace {

using testing::key_of;
using testing::text_bytes;
using testing::unhex;
using testing::unhex_array;

// Opened into a buffer of the size the sealed text calls for; absent when it does not open.
std::optional<Bytes> opened(ByteView key, const Nonce& nonce, ByteView sealed, ByteView ad) {
  // The buffer must be exactly the plaintext length, the sealed length less one tag, so 23 sealed
  // bytes give a 7-byte buffer; text shorter than a tag gets an empty buffer, and
  // aead_decrypt_into then refuses it rather than the size underflowing.
  Bytes out(sealed.size() < kTagSize ? 0 : sealed.size() - kTagSize);
  if (!aead_decrypt_into(key, nonce, sealed, ad, out)) return std::nullopt;
  return out;
}

// draft-irtf-cfrg-xchacha, appendix A.3.1.
TEST(Aead, MatchesThePublishedXChaCha20Poly1305Vector) {
  const Bytes plaintext = text_bytes(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.");
  const Bytes ad = unhex("50515253c0c1c2c3c4c5c6c7");
  const Bytes key = unhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const Nonce nonce = unhex_array<24>("404142434445464748494a4b4c4d4e4f5051525354555657");
  const Bytes expected = unhex(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c2"
      "16cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c6"
      "8b13b52e"
      "c0875924c1c7987947deafd8780acf49");
  // Both directions are checked: sealing must give the vector byte for byte, and opening it must
  // give the plaintext back.
  EXPECT_EQ(aead_encrypt(key, nonce, plaintext, ad), expected);
  EXPECT_EQ(opened(key, nonce, expected, ad), plaintext);
}

TEST(Aead, OpensOnlyTheUnchangedText) {
  const vz::SecretBytes key = key_of(7);
  const Nonce nonce{1, 2, 3};
  const Bytes ad = text_bytes("context");
  const Bytes sealed = aead_encrypt(key.span(), nonce, text_bytes("payload"), ad);
  // The sealed text is the plaintext plus one tag; "payload" is 7 bytes.
  EXPECT_EQ(sealed.size(), 7u + kTagSize);
  // The same key, nonce, text and associated data give the same bytes, so the nonce passed in is
  // the only variation.
  EXPECT_EQ(aead_encrypt(key.span(), nonce, text_bytes("payload"), ad), sealed) << "sealing is deterministic";

  // Each variant below changes one bit of one input, or cuts one byte, and every one must keep the
  // text from opening.
  Bytes other_ad = ad;
  other_ad[0] ^= 1;
  Nonce other_nonce = nonce;
  // Flipping the last of the 24 nonce bytes shows that the whole nonce is used, not only a prefix.
  other_nonce[23] ^= 1;
  Bytes altered = sealed;
  altered[3] ^= 0x80;
  const Bytes truncated(sealed.begin(), sealed.end() - 1);
  EXPECT_FALSE(opened(key.span(), nonce, sealed, other_ad));
  EXPECT_FALSE(opened(key.span(), other_nonce, sealed, ad));
  EXPECT_FALSE(opened(key.span(), nonce, altered, ad));
  EXPECT_FALSE(opened(key.span(), nonce, truncated, ad));
  EXPECT_FALSE(opened(key_of(8).span(), nonce, sealed, ad));
  // Fifteen bytes is one short of a tag: opened passes an empty buffer, and the decrypt must still
  // refuse.
  EXPECT_FALSE(opened(key.span(), nonce, Bytes(15), ad)) << "shorter than a tag";
  // The buffer is one byte larger than the plaintext, and aead_decrypt_into refuses any buffer
  // whose size is not the sealed size less the tag.
  Bytes too_big(sealed.size() - kTagSize + 1);
  EXPECT_FALSE(aead_decrypt_into(key.span(), nonce, sealed, ad, too_big)) << "a buffer of another size";

  // Empty text and empty associated data still give a full tag, and opening gives a present but
  // empty value, distinct from failure.
  const Bytes empty_sealed = aead_encrypt(key.span(), nonce, {}, {});
  ASSERT_EQ(empty_sealed.size(), kTagSize);
  const std::optional<Bytes> empty = opened(key.span(), nonce, empty_sealed, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// RFC 7748, sections 5.2 and 6.1.
TEST(X25519, MatchesRfc7748) {
  // Hex of the scalar, the input u-coordinate and the expected 32-byte output.
  struct Case {
    const char* scalar;
    const char* point;
    const char* result;
  };
  const Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
      // one iteration of the 5.2 loop: k = u = 9
      {"0900000000000000000000000000000000000000000000000000000000000000",
       "0900000000000000000000000000000000000000000000000000000000000000",
       "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"},
  };
  for (const Case& c : cases) {
    Bytes out(32);
    // x25519 writes into a caller-sized 32-byte buffer and returns whether the point was accepted.
    ASSERT_TRUE(x25519(unhex(c.scalar), unhex(c.point), out));
    EXPECT_EQ(hex_lower(out), c.result);
  }

  // The key exchange vector: each side's public key comes from its own scalar, and each side's
  // shared secret from its scalar and the other's public key; both must match the published value
  // and each other.
  const Bytes alice = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const Bytes bob = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  const PublicKey alice_pub = x25519_public(alice);
  const PublicKey bob_pub = x25519_public(bob);
  EXPECT_EQ(hex_lower(alice_pub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex_lower(bob_pub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  Bytes shared_a(32), shared_b(32);
  ASSERT_TRUE(x25519(alice, bob_pub, shared_a));
  ASSERT_TRUE(x25519(bob, alice_pub, shared_b));
  EXPECT_EQ(hex_lower(shared_a), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(shared_a, shared_b);
}

TEST(X25519, ReportsALowOrderPoint) {
  // The output starts filled with nonzero bytes, so an all-zero result shows that x25519 cleared
  // it on refusal.
  Bytes out(32, 0xAA);
  EXPECT_FALSE(x25519(unhex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"), Bytes(32), out));
  EXPECT_EQ(out, Bytes(32)) << "no partial result is left behind";
}

// b3sum is the reference: plain hashing and key-derivation mode over inputs that cross the
// chunk (1024 bytes) and SIMD batch boundaries.
std::string b3sum(const Bytes& data, const std::string& derive_context = {}) {
  // mkstemp rewrites the trailing X's in place and opens the file, so the path must be a writable
  // array.
  char path[] = "/tmp/zaduzored-b3-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // The whole input must go out in one write; a short write fails the test.
  EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  // --no-names makes b3sum print only the hex digest; a context switches it to key-derivation
  // mode.
  std::string command = "b3sum --no-names ";
  if (!derive_context.empty()) command += "--derive-key '" + derive_context + "' ";
  command += path;
  std::string out;
  // If the tool cannot be started, out stays empty and the caller's comparison fails.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  unlink(path);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

Bytes pattern(size_t n) {
  Bytes out(n);
  // The period 251 divides no power-of-two block or chunk size, so blocks at different offsets
  // hold different bytes; for example byte 251 is 0 again.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i % 251);
  return out;
}

TEST(Blake3, MatchesB3sum) {
  // The sizes are empty, one byte, one block, one under, at and over a chunk, then inputs spanning
  // several chunks; (1 << 20) + 3 is 1048579 bytes.
  for (size_t n : {size_t{0}, size_t{1}, size_t{64}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{8 * 1024 + 1},
                   size_t{65536 + 7}, size_t{(1 << 20) + 3}}) {
    const Bytes data = pattern(n);
    EXPECT_EQ(hex_lower(blake3(data)), b3sum(data)) << n << " bytes";
    Bytes derived(32);
    blake3_derive_key("VevoZodid tests 2024 derive", data, derived);
    EXPECT_EQ(hex_lower(derived), b3sum(data, "VevoZodid tests 2024 derive")) << n << " bytes";
  }
  const Bytes a = text_bytes("split "), b = text_bytes("input");
  // A list of parts hashes as their concatenation.
  EXPECT_EQ(blake3({a, b}), blake3(text_bytes("split input")));
}

TEST(Crypto, HexAndRandom) {
  EXPECT_EQ(hex_lower(Bytes{0x00, 0xAB}), "00ab");
  EXPECT_EQ(hex_lower(Bytes(16, 0xF0)).size(), 32u);
  // Zero bytes asked for gives an empty vector; two 32-byte draws are expected to differ.
  EXPECT_TRUE(random_bytes(0).empty());
  const Bytes r1 = random_bytes(32), r2 = random_bytes(32);
  EXPECT_EQ(r1.size(), 32u);
  EXPECT_NE(r1, r2);
}

TEST(Keychain, DerivesEachLowerKeyWithItsOwnIndexInTheContext) {
  const vz::SecretBytes upper = key_of(0x42);
  for (uint64_t layer : {uint64_t{0}, uint64_t{1}, uint64_t{10}}) {
    // Each layer key is the BLAKE3 derive-key of the upper key under the context kLayerKeyContext
    // followed by the decimal layer index, so layer 10 appends "10".
    const vz::SecretBytes key = derive_layer_key(layer, upper.span());
    const std::string context = std::string(labels::kLayerKeyContext) + std::to_string(layer);
    EXPECT_EQ(hex_lower(key.span()), b3sum(Bytes(upper.span().begin(), upper.span().end()), context)) << layer;
  }

  const std::vector<vz::SecretBytes> one = derive_layer_keys(1);
  ASSERT_EQ(one.size(), 1u);
  // Even a chain of one key holds kKeySize bytes.
  EXPECT_EQ(one[0].size(), kKeySize);

  const std::vector<vz::SecretBytes> three = derive_layer_keys(3);
  ASSERT_EQ(three.size(), 3u);
  // The last entry is the top of the chain, and each lower key derives from the one above under
  // its own index: three[1] from three[2] with 1, then three[0] from three[1] with 0.
  const vz::SecretBytes k1 = derive_layer_key(1, three[2].span());
  const vz::SecretBytes k0 = derive_layer_key(0, k1.span());
  EXPECT_EQ(three[1].view(), k1.view());
  EXPECT_EQ(three[0].view(), k0.view());
  EXPECT_NE(three[0].view(), three[1].view());

  // A chain of zero layers breaks an invariant and throws instead of returning an empty vector.
  EXPECT_THROW(derive_layer_keys(0), vz::BrokenInvariant);
}

}  // namespace
}  // namespace zaduzored
