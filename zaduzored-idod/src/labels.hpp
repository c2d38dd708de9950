#pragma once
// The fixed labels of the DuziVozid format and the message a recipient signs.
//
// NEVER CHANGE ANY OF THESE once files or published public keys exist: every chunk's
// authentication, every layer key, every recipient key pair and every key envelope depends on
// their exact bytes. Their lengths are part of the format and are checked below.
#include <string_view>

namespace zaduzored::labels {

// Associated data of a chunk: CHUNK_AAD_PREFIX ‖ id ‖ LAYER_MARK ‖ layer ‖ INDEX_MARK ‖ index.
inline constexpr std::string_view kChunkAadPrefix = "DuziVozid-chk";
inline constexpr std::string_view kLayerMark = "/l";
inline constexpr std::string_view kIndexMark = "/i";

// BLAKE3 input prefix of the key-encryption key of an envelope.
inline constexpr std::string_view kKekLabel = "DuziVozid/kek/v1/";
// Associated data of every key envelope.
inline constexpr std::string_view kEnvelopeAad = "DuziVozid/envelope/v1";
// BLAKE3 input prefix of a recipient secret derived from a signature text.
inline constexpr std::string_view kRecipientSecretLabel = "DuziVozid/recipient/v1/";
// BLAKE3 key-derivation context of layer keys, followed by the layer index in decimal.
inline constexpr std::string_view kLayerKeyContext = "DuziVozid/layer-key/v1/";

// The message a recipient signs with a wallet; the signature text becomes the recipient's key pair.
inline constexpr std::string_view kSignMessage =
    "VevoZodid: signing this derives your DuziVozid file key; anyone with the signature can open "
    "files sealed to you. Never sign it anywhere else.";

static_assert(kChunkAadPrefix.size() == 13);
static_assert(kLayerMark.size() == 2);
static_assert(kIndexMark.size() == 2);
static_assert(kKekLabel.size() == 17);
static_assert(kEnvelopeAad.size() == 21);
static_assert(kRecipientSecretLabel.size() == 23);
static_assert(kLayerKeyContext.size() == 23);
static_assert(kSignMessage.size() == 141);

}  // namespace zaduzored::labels
