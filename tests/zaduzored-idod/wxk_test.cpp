// The .wxk encoding: exact sizes and layout, byte-exact round trips, and damaged files.
// This file replaces the global operator new (below); GCC then sees malloc/free pairs it takes
// for mismatched ones.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "test_util.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/wxk.hpp"

// Records the largest single allocation while a decode runs, to show that no declared length or
// count makes the decoder reserve room the bytes cannot back.
namespace {
// Thread-local, so allocations on other threads are not counted; the flag is set only around the
// decodes.
thread_local bool g_track_allocations = false;
thread_local size_t g_largest_allocation = 0;
}  // namespace

// The global new records the size while tracking, asks malloc for one byte when n is 0, and throws
// bad_alloc when malloc fails.
void* operator new(size_t n) {
  if (g_track_allocations && n > g_largest_allocation) g_largest_allocation = n;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Both deletes free with std::free to pair with the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace zaduzored {
namespace {

using testing::ContainerContents;
using testing::key_of;
using testing::open_one;
using testing::seal_container;
using testing::text_bytes;

struct Sample {
  std::vector<Bytes> plain;  // owns the bytes the request points at
  WxkFile file;
};

// Builds one layer with one chunk per plaintext under a fresh one-key chain, and stores that key
// in the file as an open file does.
Sample sealed(std::vector<Bytes> plain, AccessPolicy access, std::string codec = "audio/mp3") {
  Sample s{std::move(plain), {}};
  ContainerContents request;
  request.layers.push_back({std::move(codec), {}});
  // The views point into s.plain and are consumed by seal_container before s is returned.
  for (const Bytes& p : s.plain) request.layers[0].chunks.emplace_back(p);
  request.access = std::move(access);
  std::vector<vz::SecretBytes> keys = derive_layer_keys(1);
  s.file.container = seal_container(request, keys);
  s.file.key = std::move(keys[0]);
  return s;
}

Sample open_file(size_t payload) { return sealed({Bytes(payload, 0x61)}, OpenAccess{}); }

Sample gated_file(size_t payload, std::vector<std::string> wallets) {
  // One wallet gives WalletAccess, and any other count gives an allowlist.
  AccessPolicy access = wallets.size() == 1 ? AccessPolicy{WalletAccess{wallets[0]}}
                                            : AccessPolicy{AllowlistAccess{wallets}};
  Sample s = sealed({Bytes(payload, 0x62)}, std::move(access));
  // One envelope per wallet, sealed to the key derived from that text; the file key is then
  // dropped so only envelopes carry it.
  for (const std::string& w : wallets) s.file.recipients.push_back(*seal_envelope(s.file.key->span(), public_key_from_text(w)));
  s.file.key.reset();
  return s;
}

Bytes encode(const WxkFile& f) {
  auto bytes = encode_wxk_file(f);
  EXPECT_TRUE(bytes) << bytes.error();
  // A failed encode fails the test and yields empty bytes.
  return bytes ? *bytes : Bytes{};
}

// The packed decoder over the same bytes, its records made whole again.
std::expected<WxkFile, std::string> decode_packed(ByteView bytes) {
  ByteViewSource source(bytes);
  auto packed = decode_wxk_packed(source, bytes.size());
  if (!packed) return std::unexpected(packed.error());
  // unpack turns the packed container back into its full form, so both decoders can be compared
  // through one encoder.
  return WxkFile{unpack(packed->container), std::move(packed->key), std::move(packed->recipients)};
}

TEST(WxkEncoding, SizesAndLayoutOfOpenAndGatedFiles) {
  for (size_t p : {size_t{0}, size_t{1}, size_t{262144}}) {
    // The size is the payload plus a fixed amount for an open file, and for a gated file plus the
    // wallet text and a larger fixed amount; payloads of 0, 1 and 262144 bytes show no other
    // dependence.
    EXPECT_EQ(encode(open_file(p).file).size(), p + 261) << p;
    const std::string wallet = "0x52908400098527886E0F7030069857D2E4169EE7";
    EXPECT_EQ(encode(gated_file(p, {wallet}).file).size(), p + wallet.size() + 344) << p;
  }
  const Sample s = open_file(3);
  const Bytes bytes = encode(s.file);
  const Bytes start{0x01, 0x00, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
  // The 32-character id occupies bytes 14 up to 46.
  EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 46), s.file.container.header.id);
}

// Files that use every variant, several layers, proofs with steps and several envelopes.
std::vector<Sample> varied_files() {
  std::vector<Sample> out;
  out.push_back(open_file(10));
  out.push_back(gated_file(300, {"alice"}));
  // Duplicate and empty wallets are encoded as given.
  out.push_back(gated_file(0, {"alice", "", "alice"}));
  out.push_back(sealed({text_bytes("a"), text_bytes("bb"), text_bytes("ccc")}, AnyWalletAccess{"any"}, "audio/wxk"));
  out.push_back(sealed({text_bytes("x"), text_bytes("y")}, AnyWalletAccess{}, "audio/flac ü"));
  Sample password = sealed({text_bytes("z")}, OpenAccess{OpenMode::Password, key_of(3)}, "");
  // Values the sealer does not produce are set by hand: the reserved mode, a later version, and a
  // header layer with no chunks.
  password.file.container.header.mode = ContainerMode::Reserved;
  password.file.container.header.version = 2;
  password.file.container.header.layers.push_back({7, "video/none"});
  out.push_back(std::move(password));
  return out;
}

TEST(WxkEncoding, DecodingAndEncodingAgainGivesTheSameBytes) {
  for (const Sample& s : varied_files()) {
    const Bytes bytes = encode(s.file);
    const auto decoded = decode_wxk_file(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    // Decoding then encoding must give back the exact bytes.
    EXPECT_EQ(encode(*decoded), bytes);
    EXPECT_EQ(decoded->container.header.id, s.file.container.header.id);
    EXPECT_EQ(decoded->container.proofs, s.file.container.proofs);
    EXPECT_EQ(decoded->key.has_value(), s.file.key.has_value());

    // Bytes after the last field are ignored.
    Bytes with_junk = bytes;
    // Three extra bytes after the last field must not change the decoded file.
    with_junk.insert(with_junk.end(), {0xFF, 0x00, 0x13});
    const auto decoded_junk = decode_wxk_file(with_junk);
    ASSERT_TRUE(decoded_junk) << decoded_junk.error();
    EXPECT_EQ(encode(*decoded_junk), bytes);

    // The packed form holds the same records.
    for (const Bytes& b : {bytes, with_junk}) {
      const auto packed = decode_packed(b);
      ASSERT_TRUE(packed) << packed.error();
      EXPECT_EQ(encode(*packed), bytes);
    }
  }
}

TEST(WxkEncoding, ADecodedFileStillOpens) {
  const Sample s = sealed({text_bytes("first"), text_bytes("second"), text_bytes("third")}, OpenAccess{});
  const auto decoded = decode_wxk_file(encode(s.file));
  ASSERT_TRUE(decoded);
  // The stored key opens each chunk, in sequence order, to its own plaintext.
  for (uint64_t seq = 0; seq < 3; ++seq) EXPECT_EQ(open_one(decoded->container, seq, decoded->key->span()), s.plain[seq]);

  const Sample g = gated_file(5, {"bob", "carol"});
  const auto gated = decode_wxk_file(encode(g.file));
  ASSERT_TRUE(gated);
  EXPECT_EQ(std::get<AllowlistAccess>(gated->container.header.access).wallets, (std::vector<std::string>{"bob", "carol"}));
  // Recipients keep their wallet order, so index 1 is the envelope for the second wallet.
  const auto key = open_envelope_with_text(gated->recipients[1], "carol");
  ASSERT_TRUE(key);
  EXPECT_EQ(open_one(gated->container, 0, key->span()), Bytes(5, 0x62));
}

TEST(WxkEncoding, EveryCutShortOfTheEndFails) {
  const Bytes bytes = encode(gated_file(2, {"a", "b"}).file);
  // Every proper prefix must fail with an io error, and both decoders must give the same message.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const auto decoded = decode_wxk_file(ByteView(bytes).first(cut));
    ASSERT_FALSE(decoded) << "cut at " << cut;
    EXPECT_TRUE(decoded.error().starts_with("io error: ")) << cut << ": " << decoded.error();
    EXPECT_EQ(decode_packed(ByteView(bytes).first(cut)).error(), decoded.error()) << "cut at " << cut;
    // A source that ends before the size it was given is a file cut short too.
    ByteViewSource short_source(ByteView(bytes).first(cut));
    // Told the full size but given fewer bytes, the packed decoder reports the end of the file.
    EXPECT_EQ(decode_wxk_packed(short_source, bytes.size()).error(), "io error: unexpected end of file") << cut;
  }
  EXPECT_TRUE(decode_wxk_file(bytes));
}

// Offsets in an open file with one chunk, a 32-character id and the codec "audio/mp3".
constexpr size_t kIdLength = 6, kId = 14, kMode = 2, kCodecLength = 82, kCodec = 90, kAccess = 99, kOpenMode = 103,
                 kOpenKeyTag = 107, kChunkList = 148, kCt = 180;

// Writes v little-endian: put_u32 of 0x01020304 writes 04 03 02 01.
void put_u64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where the proof list starts, found with the encoder itself.
size_t proofs_offset(const WxkFile& file) {
  WxkFile head;
  head.container.header = file.container.header;
  head.container.chunks = file.container.chunks;
  // Encoding only header and chunks leaves three empty fields at the end; everything before them
  // matches the full file, so that length is where the proofs begin.
  return encode(head).size() - 8 - 1 - 8;  // less the empty proof list, key tag and recipient list
}

struct Damage {
  const char* name;
  std::function<Bytes()> make;
  std::string error;
};

const Bytes& open_bytes() {
  // Encoded once per process; each open_with damages its own copy.
  static const Bytes bytes = encode(open_file(4).file);
  return bytes;
}
Bytes open_with(const std::function<void(Bytes&)>& alter) {
  Bytes b = open_bytes();
  alter(b);
  return b;
}
// 2^40, far beyond the bytes of any file here.
constexpr uint64_t kHuge = uint64_t{1} << 40;

const Damage kDamages[] = {
    {"Empty", [] { return Bytes{}; }, "io error: unexpected end of file"},
    {"EndInsideVersion", [] { return Bytes{0x01}; }, "io error: unexpected end of file"},
    {"IdLongerThanTheFile", [] { return open_with([](Bytes& b) { put_u64(b, kIdLength, kHuge); }); }, "io error: "},
    {"InvalidByteInId", [] { return open_with([](Bytes& b) { b[kId + 5] = 0xFF; }); },
     "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 5"},
    {"BrokenSequenceInCodec",
     [] { return open_with([](Bytes& b) { b[kCodec + 6] = 0xE2, b[kCodec + 7] = 0x82, b[kCodec + 8] = 0x41; }); },
     "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index 6"},
    {"SurrogateInCodec",
     [] { return open_with([](Bytes& b) { b[kCodec + 6] = 0xED, b[kCodec + 7] = 0xA0, b[kCodec + 8] = 0x80; }); },
     "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 6"},
    {"IncompleteSequenceEndsCodec",
     [] { return open_with([](Bytes& b) { b[kCodec + 7] = 0xF0, b[kCodec + 8] = 0x9F; }); },
     "string is not valid utf8: incomplete utf-8 byte sequence from index 7"},
    {"HeaderModeTwo", [] { return open_with([](Bytes& b) { b[kMode] = 2; }); },
     "invalid value: integer `2`, expected variant index 0 <= i < 2"},
    {"AccessVariantFour", [] { return open_with([](Bytes& b) { b[kAccess] = 4; }); },
     "invalid value: integer `4`, expected variant index 0 <= i < 4"},
    {"AccessVariantMax", [] { return open_with([](Bytes& b) { put_u32(b, kAccess, 0xFFFFFFFF); }); },
     "invalid value: integer `4294967295`, expected variant index 0 <= i < 4"},
    {"OpenModeThree", [] { return open_with([](Bytes& b) { b[kOpenMode] = 3; }); },
     "invalid value: integer `3`, expected variant index 0 <= i < 3"},
    {"OpenKeyTagTwo", [] { return open_with([](Bytes& b) { b[kOpenKeyTag] = 2; }); },
     "tag for enum is not valid, found 2"},
    {"FileKeyTagTwo", [] { return open_with([](Bytes& b) { b[b.size() - 8 - 32 - 1] = 2; }); },
     "tag for enum is not valid, found 2"},
    {"ProofFlagTwo",
     [] {
       const Sample s = sealed({text_bytes("a"), text_bytes("b")}, OpenAccess{});
       Bytes b = encode(s.file);
       // Two chunks give proofs with a step, so the byte after the first hash is a flag.
       b[proofs_offset(s.file) + 8 + 8 + 32] = 2;  // proof count, first proof's length, its first hash
       return b;
     },
     "invalid u8 while decoding bool, expected 0 or 1, found 2"},
    {"AbsurdChunkCountInAShortFile",
     [] {
       // Keeps the file only through the chunk count, then declares 2^40 chunks, which the decoder
       // must refuse without reserving room for them.
       Bytes b(open_bytes().begin(), open_bytes().begin() + kChunkList + 8);
       put_u64(b, kChunkList, kHuge);
       return b;
     },
     "io error: unexpected end of file"},
    {"HeaderCountsChunksThatAreNotThere",
     [] { return open_with([](Bytes& b) { put_u64(b, kChunkList - 8, 36'028'797'002'186'750); }); },
     "io error: unexpected end of file"},
    {"HeaderCountsOneChunkMore", [] { return open_with([](Bytes& b) { put_u64(b, kChunkList - 8, 2); }); },
     "io error: unexpected end of file"},
    {"AbsurdSealedTextLength", [] { return open_with([](Bytes& b) { put_u64(b, kCt, uint64_t{1} << 62); }); },
     "io error: unexpected end of file"},
    {"AbsurdCodecLength", [] { return open_with([](Bytes& b) { put_u64(b, kCodecLength, ~uint64_t{0}); }); },
     "io error: "},
    {"AbsurdRecipientCount", [] { return open_with([](Bytes& b) { put_u64(b, b.size() - 8, kHuge); }); },
     "io error: unexpected end of file"},
    {"AbsurdProofCount",
     [] {
       const Sample s = sealed({text_bytes("a")}, OpenAccess{});
       Bytes b = encode(s.file);
       // The file ends right after a proof count of 2^40.
       b.resize(proofs_offset(s.file) + 8);
       put_u64(b, proofs_offset(s.file), kHuge);
       return b;
     },
     "io error: unexpected end of file"},
};

// gtest prints the row's name instead of the struct's raw bytes.
void PrintTo(const Damage& row, std::ostream* os) { *os << row.name; }

class DamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTest, FailsWithItsErrorAndReservesNothingLarge) {
  const Bytes bytes = GetParam().make();
  // Tracking is on only around the two decodes, so building the damaged bytes is not counted.
  g_largest_allocation = 0;
  g_track_allocations = true;
  const auto decoded = decode_wxk_file(bytes);
  const auto packed = decode_packed(bytes);
  g_track_allocations = false;
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), GetParam().error);
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error(), GetParam().error);
  // The damaged files here are small, so anything over 4096 bytes can only come from trusting a
  // declared length or count.
  EXPECT_LE(g_largest_allocation, 4096u) << "the largest allocation must be backed by bytes present";
}

INSTANTIATE_TEST_SUITE_P(Wxk, DamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(WxkEncoding, FieldsTheReaderDoesNotJudge) {
  // A version of 2 and a chunk count below the chunks present are read as they are.
  Bytes b = open_bytes();
  // Version 2 and a chunk count of 0 while one chunk remains are kept as read, and re-encoding
  // gives the same bytes.
  b[0] = 2;
  put_u64(b, kChunkList - 8, 0);
  const auto decoded = decode_wxk_file(b);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->container.header.version, 2);
  EXPECT_EQ(decoded->container.header.chunk_count, 0u);
  EXPECT_EQ(encode(*decoded), b);
}

TEST(WxkEncoding, RefusesToWriteAKeyOfTheWrongSize) {
  Sample s = open_file(1);
  // A 31-byte key is refused rather than written.
  s.file.key = vz::SecretBytes(31);
  EXPECT_FALSE(encode_wxk_file(s.file));
}

}  // namespace
}  // namespace zaduzored
