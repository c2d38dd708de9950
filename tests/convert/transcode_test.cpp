// The quality text, the bit-rate table, the payload's extension, 16-bit samples, and encodings
// checked by ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/text.hpp"
#include "convert/clip.hpp"
#include "convert/pcm.hpp"
#include "convert/seal.hpp"
#include "convert/transcode.hpp"
#include "support.hpp"
#include "zaduzored-idod/src/envelope.hpp"

using namespace vz;
using namespace vz::convert;
using namespace vz::convert::testing;

// The trimmed text is either empty or the exact lowercase word original, which asks to keep the
// file's own bytes, or an optional single plus followed by decimal digits fitting in uint16_t.
// Everything else is refused: a capitalised ORIGINAL, a lone sign, a minus, a doubled plus, an
// inner space, or 65536 and beyond.
TEST(Transcode, QualityTexts) {
  struct Case {
    const char* text;
    std::optional<uint16_t> number;  // none: the file's own bytes
    bool ok = true;
  };
  for (const Case& c : {Case{"", std::nullopt}, Case{"  original  ", std::nullopt}, Case{"\toriginal\n", std::nullopt},
                        Case{"128", 128}, Case{"+128", 128}, Case{" 0 ", 0}, Case{"65535", 65535},
                        Case{"ORIGINAL", {}, false}, Case{"+", {}, false}, Case{"-", {}, false},
                        Case{"-128", {}, false}, Case{"12a", {}, false}, Case{"65536", {}, false},
                        Case{"99999999999999999999", {}, false}, Case{"++1", {}, false}, Case{"1 2", {}, false}}) {
    auto q = parse_quality(c.text);
    ASSERT_EQ(q.has_value(), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(*q, c.number) << c.text;
    else EXPECT_EQ(q.error(), "unknown quality: " + std::string(text::trim(c.text))) << c.text;
  }
}

// Only 96, 128, 160, 192, 256 and 320 pass through. Every other number becomes 192, including 0,
// values between listed rates and values above 320. For example, 224 and 288 both give 192 rather
// than a neighbouring rate.
TEST(Transcode, BitRateTable) {
  const std::pair<uint16_t, int> table[] = {{96, 96},   {128, 128}, {160, 160}, {192, 192}, {224, 192}, {256, 256},
                                            {288, 192}, {320, 320}, {0, 192},   {64, 192},  {100, 192}, {352, 192},
                                            {1000, 192}, {65535, 192}};
  for (auto [q, rate] : table) EXPECT_EQ(mp3_bitrate(q), rate) << q;
}

// The extension is the last dot-suffix of the final path component, lowercased. This includes
// non-ASCII letters such as ÉXT giving éxt. There is no suffix, and the result is "bin", for no
// dot, a name that only starts with a dot, a dot only in a folder name, ".." or a suffix that is
// not valid UTF-8.
TEST(Transcode, ExtensionOfTheKeptFile) {
  const std::pair<const char*, const char*> table[] = {
      {"/m/Song.FLAC", "flac"}, {"/m/a.b.Mp3", "mp3"}, {"/m/noext", "bin"},   {"/m/.mp3", "bin"},
      {"..", "bin"},            {"/m.d/x", "bin"},     {"/m/x.WXK", "wxk"},   {"/m/ÄÖ.ÉXT", "éxt"},
      {"/m/a.\xff", "bin"},     {"rel.Wav", "wav"}};
  for (auto [path, extension] : table) EXPECT_EQ(payload_extension(path), extension) << path;
}

TEST(Transcode, SixteenBitSamplesAreClippedAndTruncated) {
  const std::pair<float, int16_t> table[] = {{0.5f, 16383},  {1.0f, 32767},  {1.5f, 32767}, {-1.0f, -32767},
                                             {-1.5f, -32767}, {-0.5f, -16383}, {0.0f, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (auto [x, v] : table) EXPECT_EQ(pcm16(x), v) << x;
  // The block form, as the writers convert, gives the same values.
  std::vector<float> block;
  for (auto [x, v] : table) block.push_back(x);
  std::vector<int16_t> converted(block.size());
  pcm16_block(block, converted.data());
  for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(converted[i], table[i].second) << block[i];

  // With six channels the 13 samples hold two whole frames and one stray sample, which is dropped.
  // Each frame keeps its first two channels: frame 0 gives 0.1 and 0.2, frame 1 gives 0.7 and 0.8.
  const std::vector<float> six = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 1, 1, 0.25f};
  EXPECT_EQ(encoder_samples(six, 6), (std::vector<int16_t>{pcm16(0.1f), pcm16(0.2f), pcm16(0.7f), pcm16(0.8f)}));
}

namespace {

class Encodings : public TempDir {
 protected:
  // "rate,channels,bit_rate" of the first audio stream.
  std::string probe(const std::string& bytes) {
    const std::string out = path("probe.mp3");
    spill(out, bytes);
    // With csv=p=0 the section name is left out, so a stream prints as a line such as
    // mp3,44100,2,128000. run_tool strips the trailing newline and fails the test on a nonzero
    // exit.
    return run_tool("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,bit_rate "
                    "-of csv=p=0 '" + out + "'");
  }
};

}  // namespace

TEST_F(Encodings, QualityChoosesTheEncoding) {
  struct Case {
    std::string source, quality, probed;
  };
  // "+128" is read as 128, and 224, which is not in the table, is encoded at 192000. The
  // six-channel source comes out with two channels. Every numeric quality yields an mp3 payload.
  for (const Case& c : {Case{"stereo44k.wav", "+128", "mp3,44100,2,128000"},
                        Case{"stereo44k.wav", "224", "mp3,44100,2,192000"},
                        // At 96 kbit/s the encoder's own default lowers the rate to 32 kHz.
                        Case{"stereo44k.flac", "96", "mp3,32000,2,96000"},
                        Case{"mono48k.wav", "320", "mp3,48000,1,320000"},
                        Case{"six.wav", "160", "mp3,48000,2,160000"}}) {
    auto payload = payload_of(fixture(c.source), c.quality);
    ASSERT_TRUE(payload) << c.source << " " << c.quality << ": " << payload.error();
    EXPECT_EQ(payload->extension, "mp3");
    EXPECT_EQ(probe(payload->bytes), c.probed) << c.source << " " << c.quality;
  }
}

namespace {

// The power of one frequency in one channel (Goertzel).
double tone_power(const audio::testing::DecodedAudio& a, size_t channel, double hz) {
  // w is the probed frequency in radians per sample at the decoded rate.
  const double w = 2 * M_PI * hz / a.sample_rate;
  double s1 = 0, s2 = 0;
  // The loop steps by the channel count, so it visits only one channel's samples of the
  // interleaved buffer.
  for (size_t i = channel; i < a.samples.size(); i += a.channels) {
    const double s0 = a.samples[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // This is the squared magnitude at hz. It has no window, so it is only used to compare powers
  // against each other.
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

}  // namespace

TEST_F(Encodings, DownMixKeepsTheFirstTwoChannels) {
  auto payload = payload_of(fixture("six.wav"), "192");
  ASSERT_TRUE(payload);
  auto decoded = audio::testing::decode_bytes(payload->bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->channels, 2);
  // Channel i of the source holds 200 + 100·i Hz.
  EXPECT_GT(tone_power(*decoded, 0, 200), 100 * tone_power(*decoded, 0, 400));
  EXPECT_GT(tone_power(*decoded, 1, 300), 100 * tone_power(*decoded, 1, 500));
  // 300 Hz is the other kept channel, so this checks that the left channel did not take any of the
  // right.
  EXPECT_GT(tone_power(*decoded, 0, 200), 100 * tone_power(*decoded, 0, 300));
}

TEST_F(Encodings, OriginalBytesContainersAndEmptyTracks) {
  const std::string wav = slurp(fixture("stereo44k.wav"));
  // Both empty and padded original keep the source file byte for byte, with the source's own
  // extension.
  for (const char* q : {"", " original "}) {
    auto kept = payload_of(fixture("stereo44k.wav"), q);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, wav);
    EXPECT_EQ(kept->extension, "wav");
  }
  EXPECT_TRUE(payload_of(path("none.wav"), "original").error().starts_with("read " + path("none.wav") + ": "));

  // An open container is decrypted and re-encoded; a gated one is refused with the clip text.
  seal_file(path("open.wxk"), wav, "wav");
  // Sealed for one recipient. The uppercase .WXK still counts as a container.
  seal_file(path("gated.WXK"), wav, "wav", {{"w", *zaduzored::pubkey_from_signature("s")}});
  auto kept = payload_of(path("open.wxk"), "original");
  // Kept as is, the payload takes the container's extension, not that of the wav sealed inside.
  EXPECT_EQ(kept->extension, "wxk");
  auto encoded = payload_of(path("open.wxk"), "128");
  ASSERT_TRUE(encoded) << encoded.error();
  EXPECT_EQ(probe(encoded->bytes), "mp3,44100,2,128000");
  // A gated container is refused with the same text that clip export gives.
  EXPECT_EQ(payload_of(path("gated.WXK"), "128").error(), kGatedClip);

  // No samples at all: whatever the flush gives, and success; a rate the encoder refuses.
  std::string flushed;
  const PayloadSink keep = [&](std::string_view bytes) -> std::expected<void, std::string> {
    flushed += bytes;
    return {};
  };
  // Finishing without any encode call still succeeds; whatever the flush produces goes to keep.
  EXPECT_TRUE(Mp3Encoder(128, keep).finish());
  const float one = 0.1f;
  // One mono sample at rate 0: the error text is the encoder's own message.
  EXPECT_EQ(Mp3Encoder(128, keep).encode({&one, 1}, 1, 0).error(), "Generic");
}
