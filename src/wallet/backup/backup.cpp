/*
 * Builds and reads the backup file in layers. backup_body_json writes the wallet list into a
 * presized secret buffer. compress packs it with zstd, through an allocator that zeroes zstd's
 * buffers when they are freed. seal_backup_payload derives an Argon2id key from the password and
 * salt, encrypts under the nonce and appends the BLAKE3 trailer. read_backup undoes this in
 * reverse order: it checks magic, version and trailer before the costly key derivation, then
 * open_backup_payload decompresses under a 16 MiB bound and reads the body strictly, wiping the
 * parse tree.
 */
#include "wallet/backup/backup.hpp"

#include <blake3.h>
#include <sodium.h>
#define ZSTD_STATIC_LINKING_ONLY  // the custom allocator
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/error_codes.hpp"
#include "common/json.hpp"
#include "common/random.hpp"
#include "common/strict_record.hpp"

namespace vz::wallet {
namespace {

// The backup's JSON body.
struct BackupBody {
  std::string created_at;
  std::vector<BackupWallet> wallets;
};

}  // namespace
}  // namespace vz::wallet

// Both read from an object (unknown keys skipped, a repeated own key refused) or from an array of
// exactly their fields.
template <>
struct vz::strict::Fields<vz::wallet::BackupWallet> {
  using T = wallet::BackupWallet;
  static constexpr std::string_view name = "BackupWallet";
  static constexpr Wording wording = Wording::tagged;
  static constexpr auto list =
      std::tuple{field<&T::name>("name"), field<&T::kind>("kind"), field<&T::private_key_hex>("private_key_hex")};
};

template <>
struct vz::strict::Fields<vz::wallet::BackupBody> {
  using T = wallet::BackupBody;
  static constexpr std::string_view name = "BackupBody";
  static constexpr Wording wording = Wording::tagged;
  static constexpr auto list = std::tuple{field<&T::created_at>("created_at"), field<&T::wallets>("wallets")};
};

namespace vz::wallet {

namespace {

using Fail = std::unexpected<std::string>;

constexpr std::string_view kMagic = "ZOVEZADA";
constexpr uint8_t kVersion = 0x01;
// Offsets follow the layout. 8 magic bytes and 1 version byte put the salt at 9; 16 salt bytes put
// the nonce at 25; 24 nonce bytes put the payload at 49. Header plus trailer, 49 + 32, is
// kBackupOverhead's 81.
constexpr size_t kSaltAt = 9, kNonceAt = 25, kPayloadAt = 49, kTrailerBytes = 32;
constexpr size_t kKeyBytes = 32;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kCompressionLevel = 19;
constexpr unsigned long long kArgonPasses = 2;
// 19456 KiB of Argon2id memory with 2 passes. Changing either value, or the algorithm, makes every
// existing backup derive a different key.
constexpr size_t kArgonMemory = size_t{19456} * 1024;

std::array<uint8_t, kTrailerBytes> blake3_of(std::span<const uint8_t> bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  std::array<uint8_t, kTrailerBytes> out;
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

std::expected<SecretBytes, std::string> derive_key(std::span<const uint8_t> password, std::span<const uint8_t> salt) {
  if (sodium_init() < 0) return Fail("argon2id: libsodium could not start");
  SecretBytes key(kKeyBytes);
  if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(password.data()), password.size(),
                    salt.data(), kArgonPasses, kArgonMemory, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return Fail("argon2id: key derivation failed (out of memory?)");
  return key;
}

// zstd's own buffers (window, history, blocks) hold the plaintext too: they are zeroed when freed.
constexpr size_t kBlockHeader = alignof(std::max_align_t);
void* zeroing_alloc(void*, size_t size) {
  // The size is stored in a header of alignof(max_align_t) bytes ahead of the returned block. The
  // pointer handed back keeps malloc's alignment, and zeroing_free can read the length it must
  // zero.
  auto* block = static_cast<uint8_t*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}
void zeroing_free(void*, void* address) {
  if (!address) return;
  uint8_t* block = static_cast<uint8_t*>(address) - kBlockHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  sodium_memzero(block, size + kBlockHeader);
  std::free(block);
}
constexpr ZSTD_customMem kZeroingMemory{zeroing_alloc, zeroing_free, nullptr};

std::expected<SecretBytes, std::string> compress(std::span<const uint8_t> text) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx_advanced(kZeroingMemory), ZSTD_freeCCtx);
  if (!context) return Fail("zstd: out of memory");
  // Sized to zstd's bound so that one call always fits; the result is then copied out at its exact
  // length n.
  SecretBytes out(ZSTD_compressBound(text.size()));
  const size_t n = ZSTD_compressCCtx(context.get(), out.data(), out.size(), text.data(), text.size(), kCompressionLevel);
  if (ZSTD_isError(n)) return Fail(std::string("zstd: ") + ZSTD_getErrorName(n));
  return SecretBytes(out.span().first(n));
}

// Whether the frame that starts `rest` is of the current format, a compressed or a skippable one.
// The decoder also takes the frames of its pre-1.0 formats, for which the window bound below does
// not hold; those are refused as the decoder refuses any frame it does not know. Fewer bytes than
// a magic number are left to the decoder, which finds them cut short.
bool current_frame_format(std::span<const uint8_t> rest) {
  if (rest.size() < 4) return true;
  const uint32_t magic = uint32_t{rest[0]} | uint32_t{rest[1]} << 8 | uint32_t{rest[2]} << 16 | uint32_t{rest[3]} << 24;
  return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

// Decompresses every frame of the stream into at most kMaxBackupPlaintext bytes.
std::expected<SecretBytes, std::string> decompress(std::span<const uint8_t> compressed) {
  const auto unknown_frame = [] { return Fail(std::string("zstd: ") + ZSTD_getErrorString(ZSTD_error_prefix_unknown)); };
  if (!current_frame_format(compressed)) return unknown_frame();
  std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream_advanced(kZeroingMemory), ZSTD_freeDStream);
  if (!stream) return Fail("zstd: out of memory");
  // The window a frame may ask for is bounded as well: nothing larger than the output bound.
  ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 24);
  // The first buffer is eight times the input, at least 4096 bytes and at most one byte past the
  // limit; 1000 compressed bytes start at 8000. The extra byte lets a payload of exactly 16 MiB
  // fit, while one byte more is noticed.
  SecretBytes out(std::min(kMaxBackupPlaintext + 1, std::max<size_t>(compressed.size() * 8, 4096)));
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  ZSTD_outBuffer sink{out.data(), out.size(), 0};
  for (;;) {
    // A full buffer doubles, up to the limit plus one: 8000 grows to 16000, 32000 and so on until
    // capped at 16 MiB + 1. Once that largest buffer is full, the payload is over the limit.
    if (sink.pos == sink.size) {
      if (out.size() > kMaxBackupPlaintext) return Fail("zstd: decompressed payload larger than 16 MiB");
      SecretBytes bigger(std::min(kMaxBackupPlaintext + 1, out.size() * 2));
      std::copy_n(out.data(), sink.pos, bigger.data());
      out = std::move(bigger);
      sink = ZSTD_outBuffer{out.data(), out.size(), sink.pos};
    }
    const size_t hint = ZSTD_decompressStream(stream.get(), &sink, &in);
    if (ZSTD_isError(hint)) return Fail(std::string("zstd: ") + ZSTD_getErrorName(hint));
    // A zero hint marks a finished frame, so the bytes after it are checked as the start of a new
    // frame before the decoder sees them. At the very end the span is empty and passes.
    if (hint == 0 && !current_frame_format(compressed.subspan(in.pos))) return unknown_frame();  // the next frame
    if (in.pos < in.size) continue;
    if (hint == 0) break;                             // every frame complete
    // All input is used and the frame is unfinished. With room left in the output, the decoder is
    // waiting for bytes that are not there. With the output full, the loop grows it and calls
    // again so the decoder can flush.
    if (sink.pos < sink.size) return Fail("zstd: truncated frame");  // it wants input that is not there
  }
  // A stream that ends exactly on a full cap-plus-one buffer breaks out before the check at the
  // top of the loop, so it is caught here.
  if (sink.pos > kMaxBackupPlaintext) return Fail("zstd: decompressed payload larger than 16 MiB");
  return SecretBytes(out.span().first(sink.pos));
}

// Zeroes every text of a parsed value before it goes.
void wipe(strict::Value& value) {
  // Walks items and member values depth-first, zeroing each node's text.
  memzero(value.text.data(), value.text.size());
  for (auto& item : value.items) wipe(item);
  for (auto& [key, member] : value.members) wipe(member);
}

std::expected<std::vector<BackupWallet>, std::string> read_body(std::string_view text) {
  auto parsed = strict::parse(text);
  if (!parsed) return Fail(parsed.error());
  auto body = strict::read<BackupBody>(*parsed);
  // The tree is wiped before the read result is checked, so a body that fails to read is wiped as
  // well.
  wipe(*parsed);
  if (!body) return Fail(body.error());
  return std::move(body->wallets);
}

}  // namespace

BackupSeal fresh_backup_seal() {
  BackupSeal seal;
  random_bytes(seal.salt);
  random_bytes(seal.nonce);
  return seal;
}

SecretBytes backup_body_json(const std::vector<BackupWallet>& wallets, std::string_view created_at) {
  // Sized first, so the text is written once into one zeroed buffer.
  std::vector<std::string> quoted;
  quoted.push_back(json_quoted(created_at));
  // 28 is exactly the fixed text around the list: {"created_at": (14), ,"wallets":[ (12) and ]}
  // (2). The 42 per wallet covers its 39 bytes of fixed text, comma included. The key text is
  // counted as it stands, since it is written unescaped between supplied quotes. The buffer is
  // trimmed to the bytes actually written.
  size_t size = quoted[0].size() + 28;
  for (const BackupWallet& w : wallets) {
    quoted.push_back(json_quoted(w.name));
    quoted.push_back(json_quoted(w.kind));
    size += quoted[quoted.size() - 2].size() + quoted.back().size() + w.private_key_hex.size() + 42;
  }
  SecretBytes out(size);
  size_t at = 0;
  auto put = [&](std::string_view part) {
    std::memcpy(out.data() + at, part.data(), part.size());
    at += part.size();
  };
  put("{\"created_at\":");
  put(quoted[0]);
  put(",\"wallets\":[");
  for (size_t i = 0; i < wallets.size(); ++i) {
    if (i != 0) put(",");
    put("{\"name\":");
    put(quoted[1 + 2 * i]);
    put(",\"kind\":");
    put(quoted[2 + 2 * i]);
    put(",\"private_key_hex\":\"");
    put(wallets[i].private_key_hex.view());
    put("\"}");
  }
  put("]}");
  return SecretBytes(out.span().first(at));
}

std::expected<std::vector<uint8_t>, std::string> seal_backup_payload(std::span<const uint8_t> compressed,
                                                                     std::span<const uint8_t> password,
                                                                     const BackupSeal& seal) {
  auto key = derive_key(password, seal.salt);
  if (!key) return Fail(key.error());
  // The file is the 49-byte header, then n ciphertext bytes and the 16-byte tag, then the 32-byte
  // trailer; a 1000-byte payload gives 1097 bytes.
  std::vector<uint8_t> file(kPayloadAt + compressed.size() + kTagBytes + kTrailerBytes);
  std::copy(kMagic.begin(), kMagic.end(), file.begin());
  file[8] = kVersion;
  std::copy(seal.salt.begin(), seal.salt.end(), file.begin() + kSaltAt);
  std::copy(seal.nonce.begin(), seal.nonce.end(), file.begin() + kNonceAt);
  unsigned long long sealed = 0;
  // Encrypts straight into the file buffer after the header; the length written must equal the
  // payload plus the tag.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + kPayloadAt, &sealed, compressed.data(),
                                                 compressed.size(), nullptr, 0, nullptr, seal.nonce.data(),
                                                 key->data()) != 0 ||
      sealed != compressed.size() + kTagBytes)
    return Fail("encrypt failed");
  key->wipe();
  // The trailer hashes magic, version, salt, nonce and ciphertext, which is everything before its
  // own 32 bytes.
  const auto trailer = blake3_of(std::span(file).first(file.size() - kTrailerBytes));
  std::copy(trailer.begin(), trailer.end(), file.end() - kTrailerBytes);
  return file;
}

std::expected<std::vector<uint8_t>, std::string> write_backup(const std::vector<BackupWallet>& wallets,
                                                              std::span<const uint8_t> password,
                                                              std::string_view created_at, const BackupSeal& seal) {
  // Checked before any work, so a short password costs no key derivation.
  if (password.size() < 8) return Fail(error_code::kPasswordTooShort);
  SecretBytes json = backup_body_json(wallets, created_at);
  auto compressed = compress(json.span());
  // The JSON text is wiped before the compression result is checked, so it is also wiped when
  // compression fails.
  json.wipe();
  if (!compressed) return Fail(compressed.error());
  return seal_backup_payload(compressed->span(), password, seal);
}

std::expected<std::vector<BackupWallet>, std::string> read_backup(std::span<const uint8_t> data,
                                                                  std::span<const uint8_t> password) {
  // The shortest file accepted here is the 49-byte header plus the 32-byte trailer; a ciphertext
  // shorter than the tag is caught below.
  if (data.size() < kBackupOverhead) return Fail(error_code::kBadFile);
  if (!std::equal(kMagic.begin(), kMagic.end(), data.begin())) return Fail(error_code::kNotZovezada);
  if (data[8] != kVersion) return Fail(error_code::kBadVersion);
  const auto body = data.first(data.size() - kTrailerBytes);
  const auto trailer = blake3_of(body);
  // The trailer is checked before the password is used. A damaged file therefore reads as CORRUPT
  // rather than as a wrong password, and costs no Argon2id run.
  if (!std::equal(trailer.begin(), trailer.end(), data.end() - kTrailerBytes)) return Fail(error_code::kCorrupt);
  auto key = derive_key(password, data.subspan(kSaltAt, 16));
  if (!key) return Fail(key.error());
  const auto ciphertext = body.subspan(kPayloadAt);
  // A ciphertext too short to hold a tag cannot open under any key, so it answers like a wrong
  // password.
  if (ciphertext.size() < kTagBytes) return Fail(error_code::kWrongPassword);
  SecretBytes compressed(ciphertext.size() - kTagBytes);
  unsigned long long opened = 0;
  const int status = crypto_aead_xchacha20poly1305_ietf_decrypt(compressed.data(), &opened, nullptr, ciphertext.data(),
                                                                ciphertext.size(), nullptr, 0,
                                                                data.data() + kNonceAt, key->data());
  // The key is wiped before the status is looked at, so both outcomes wipe it.
  key->wipe();
  if (status != 0) return Fail(error_code::kWrongPassword);
  auto wallets = open_backup_payload(compressed.span());
  compressed.wipe();
  return wallets;
}

std::expected<std::vector<BackupWallet>, std::string> open_backup_payload(std::span<const uint8_t> compressed) {
  auto text = decompress(compressed);
  if (!text) return Fail(text.error());
  return read_body(text->view());
}

}  // namespace vz::wallet
