// Key pairs from signature texts, and envelopes that open only for their recipient.
#include <gtest/gtest.h>

#include "test_util.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace zaduzored {
namespace {

using testing::key_of;
using testing::unhex_array;

// This fixed signature text is the recipient's secret source throughout these tests.
constexpr std::string_view kSignature = "0x5f3a9c01Ab";

TEST(Envelope, PublicKeyFromSignatureTrimsOnlyTheEnds) {
  const auto bare = pubkey_from_signature(kSignature);
  ASSERT_TRUE(bare);
  // The result is the public key derived from the text, as 64 lowercase hex characters.
  EXPECT_EQ(bare->size(), 64u);
  EXPECT_EQ(bare->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*bare, hex_lower(public_key_from_text(kSignature)));
  // White space around the text, including Unicode spaces such as U+2003, is trimmed first, so the
  // key is unchanged.
  EXPECT_EQ(pubkey_from_signature("  \t0x5f3a9c01Ab\r\n\u2003"), bare) << "Unicode white space around it";
  // Inside the trimmed text every character counts: a change of case or the loss of the prefix
  // gives another key.
  EXPECT_NE(pubkey_from_signature("0X5F3A9C01AB"), bare) << "letter case counts";
  EXPECT_NE(pubkey_from_signature("5f3a9c01Ab"), bare) << "the 0x counts";
  for (std::string_view blank : {"", "   ", "\n\u00a0"}) {
    // Empty or all-space text, after trimming, gives this error text instead of a key.
    EXPECT_EQ(pubkey_from_signature(blank), std::unexpected(std::string("signature is required")));
  }
}

TEST(Envelope, OpensForItsRecipientOnly) {
  const vz::SecretBytes content = key_of(0x5C);
  const PublicKey recipient = public_key_from_text(kSignature);
  const auto first = seal_envelope(content.span(), recipient);
  const auto second = seal_envelope(content.span(), recipient);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // 48 bytes is the 32-byte content key plus a 16-byte tag.
  EXPECT_EQ(first->ct.size(), 48u);
  // Each seal draws a fresh ephemeral key and nonce, so two seals of the same content to the same
  // recipient share no field.
  EXPECT_NE(first->eph_pub, second->eph_pub);
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_NE(first->ct, second->ct);

  for (const WrappedKey* w : {&*first, &*second}) {
    const auto opened = open_envelope_with_text(*w, kSignature);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->view(), content.view());
    // Opening with the secret derived from the text gives the same key as opening with the text.
    EXPECT_EQ(open_envelope(*w, recipient_secret_from_text(kSignature).span())->view(), content.view());
  }
  // open_envelope_with_text derives from the text exactly as given, so a trailing space makes
  // another secret.
  EXPECT_FALSE(open_envelope_with_text(*first, std::string(kSignature) + " ")) << "the library does not trim";
  EXPECT_FALSE(open_envelope_with_text(*first, "0x5f3a9c01ac")) << "another signature";
}

TEST(Envelope, AlteredEnvelopesOpenToNothing) {
  const vz::SecretBytes content = key_of(0x5C);
  const WrappedKey good = *seal_envelope(content.span(), public_key_from_text(kSignature));
  const auto opens = [](const WrappedKey& w) { return open_envelope_with_text(w, kSignature).has_value(); };

  // Each edit below changes one part of a good envelope: the ephemeral key, the nonce, the last
  // tag byte, or the length.
  WrappedKey w = good;
  w.eph_pub[5] ^= 0x10;
  EXPECT_FALSE(opens(w));
  w = good;
  w.nonce[0] ^= 1;
  EXPECT_FALSE(opens(w));
  w = good;
  w.ct[47] ^= 1;
  EXPECT_FALSE(opens(w));
  w = good;
  w.ct.pop_back();
  EXPECT_FALSE(opens(w));

  // A correctly made envelope around 31 or 33 bytes is not a content key.
  const vz::SecretBytes secret = recipient_secret_from_text(kSignature);
  // Builds an envelope by hand as sealing does: a shared secret from the ephemeral key, a
  // key-encryption key from that secret and both public keys, then the AEAD under the envelope
  // label.
  const PublicKey recipient = x25519_public(secret.span());
  for (size_t len : {31u, 33u}) {
    const vz::SecretBytes eph = key_of(0x21);
    WrappedKey odd;
    odd.eph_pub = x25519_public(eph.span());
    vz::SecretBytes shared(32);
    ASSERT_TRUE(x25519(eph.span(), recipient, shared.span()));
    const vz::SecretBytes kek = derive_kek(shared.span(), odd.eph_pub, recipient);
    odd.ct = aead_encrypt(kek.span(), odd.nonce, Bytes(len, 7), as_bytes(labels::kEnvelopeAad));
    ASSERT_EQ(odd.ct.size(), len + 16);
    // The text authenticates, so the refusal comes from the length check on the opened key.
    EXPECT_FALSE(open_envelope(odd, secret.span())) << len;
    // The same construction around 32 bytes does open: the rows above fail on length alone.
    odd.ct = aead_encrypt(kek.span(), odd.nonce, Bytes(32, 7), as_bytes(labels::kEnvelopeAad));
    EXPECT_TRUE(open_envelope(odd, secret.span()));
  }
}

TEST(Envelope, RefusesLowOrderRecipientKeys) {
  // Points of order 1, 2, 4 and 8 on Curve25519 and the non-canonical encodings of 0 and 1.
  const char* low_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
      "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  const vz::SecretBytes content = key_of(1);
  for (const char* hex : low_order) {
    // Each low-order recipient is refused before anything is sealed, with this exact message.
    EXPECT_EQ(seal_envelope(content.span(), unhex_array<32>(hex)),
              std::unexpected(std::string("public key is not a valid X25519 key")))
        << hex;
  }
  // An envelope whose ephemeral key has low order opens for nobody.
  WrappedKey w = *seal_envelope(content.span(), public_key_from_text(kSignature));
  w.eph_pub = PublicKey{};
  EXPECT_FALSE(open_envelope_with_text(w, kSignature));
}

}  // namespace
}  // namespace zaduzored
