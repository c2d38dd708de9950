#include "audio/decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "decoded.hpp"
#include "log_capture.hpp"
#include "tone_edges.hpp"

namespace vz::audio {
namespace {

using testing::append_to;
using testing::decode_all;
using testing::DecodedAudio;

const std::filesystem::path kFixtures = std::filesystem::path(VEVOZODID_BINARY_DIR) / "fixtures" / "audio";

std::string fixture(const std::string& name) { return (kFixtures / name).string(); }

// The same file decoded by the ffmpeg program, untrimmed, as 32-bit float.
std::vector<float> ffmpeg_samples(const std::string& path) {
  const std::string cmd = "ffmpeg -v quiet -flags2 +skip_manual -i '" + path + "' -map 0:a:0 -f f32le - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<float> out;
  float buf[4096];
  size_t n;
  while (p && (n = fread(buf, sizeof(float), 4096, p)) > 0) out.insert(out.end(), buf, buf + n);
  if (p) pclose(p);
  return out;
}

struct Decoded {
  std::expected<void, std::string> result;
  DecodedAudio audio;
  uint32_t duration_ms = 0;
};

Decoded decode(const std::string& name) {
  Decoded d;
  auto source = open_file_source(fixture(name));
  if (!source) {
    d.result = std::unexpected(source.error());
    return d;
  }
  DecodeControl control = new_decode_control();
  d.result = decode_loop(std::move(*source), append_to(d.audio), control);
  d.duration_ms = control.duration_ms->load();
  return d;
}

struct Case {
  const char* file;
  uint32_t rate;
  uint16_t channels;
  int64_t duration_ms;  // -1: only near one second
  bool plays;
  float tolerance;  // against ffmpeg's samples; 16-bit sources differ by the 32767 scale
};

TEST(Decoder, FixturesDecodeLikeFfmpeg) {
  const std::vector<Case> cases = {
      {"tone.wav", 44100, 2, 1000, true, 1e-4f},
      {"mono22k.wav", 22050, 1, 1000, true, 1e-4f},
      {"aiff.aiff", 44100, 2, 1000, true, 1e-4f},
      {"caf.caf", 44100, 2, 0, true, 1e-4f},  // its header states no length to the demuxer
      {"adpcm.wav", 44100, 2, -1, true, 1e-4f},
      {"flac16.flac", 44100, 2, 1000, true, 1e-4f},
      {"flac24.flac", 44100, 2, 1000, true, 1e-6f},
      {"alac.m4a", 44100, 2, -1, true, 1e-4f},
      {"aac.m4a", 44100, 2, -1, true, 1e-6f},
      {"adts.aac", 44100, 2, 0, true, 1e-6f},  // a bare stream of frames states no length
      {"vorbis.ogg", 44100, 2, 1000, true, 1e-6f},
      {"plain.mp3", 44100, 2, -1, true, 1e-6f},
      {"id3.mp3", 44100, 2, -1, true, 1e-6f},
      {"cover.mp3", 44100, 2, -1, true, 1e-6f},
      {"truncated.mp3", 44100, 2, -1, true, 1e-6f},
      {"damaged.mp3", 44100, 2, -1, true, 1e-6f},
      {"f32nan.wav", 48000, 2, 41, true, 0.0f},
      {"f64.wav", 0, 0, 1000, false, 0},  // 64-bit float and unsigned 8-bit buffers are not played
      {"u8.wav", 0, 0, 1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Decoded d = decode(c.file);
    ASSERT_TRUE(d.result.has_value()) << d.result.error();
    if (c.duration_ms >= 0) EXPECT_EQ(d.duration_ms, c.duration_ms);
    else EXPECT_NEAR(d.duration_ms, 1000.0, 120.0);  // with the encoder's padding: nothing is trimmed
    if (!c.plays) {
      EXPECT_TRUE(d.audio.samples.empty());
      continue;
    }
    EXPECT_EQ(d.audio.sample_rate, c.rate);
    EXPECT_EQ(d.audio.channels, c.channels);
    const auto want = ffmpeg_samples(fixture(c.file));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(d.audio.samples.size(), want.size());
    const size_t n = std::min(want.size(), d.audio.samples.size());
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
      const float w = std::isfinite(want[i]) ? want[i] : 0.0f;  // non-finite samples become 0
      if (!(std::abs(d.audio.samples[i] - w) <= c.tolerance + std::abs(w) * 1e-4f) && bad++ < 3)
        ADD_FAILURE() << "sample " << i << ": " << d.audio.samples[i] << " vs " << want[i];
    }
  }
}

TEST(Decoder, SixteenBitSamplesAreDividedBy32767) {
  const Decoded d = decode("s16-values.wav");
  ASSERT_TRUE(d.result.has_value());
  ASSERT_EQ(d.audio.samples.size(), 8u);
  EXPECT_EQ(d.audio.samples[0], 1.0f / 32767.0f);
  EXPECT_EQ(d.audio.samples[6], 1.0f);
  EXPECT_LT(d.audio.samples[7], -1.0f);  // -32768 / 32767
  EXPECT_EQ(decode("silence300.flac").duration_ms, 300000u);  // 13,230,000 frames at 44.1 kHz
  const Decoded nan = decode("f32nan.wav");
  EXPECT_EQ(nan.audio.samples[2], 0.0f);
}

TEST(Decoder, NonAudioAndMissingFilesFailWithTheirTexts) {
  struct Bad {
    const char* file;
    const char* text;
  };
  for (const Bad& b : {Bad{"text.mp3", "Invalid data found when processing input"},
                       Bad{"playlist.mp3", "Invalid argument"}  /* a playlist format is refused, never followed */,
                       Bad{"latm.aac", "Invalid argument"}  /* a container the player does not read */,
                       Bad{"empty.mp3", "Invalid data found when processing input"},
                       Bad{"video-only.mkv", "no audio track"},
                       Bad{"missing.mp3", "No such file or directory (os error 2)"}}) {
    const Decoded d = decode(b.file);
    ASSERT_FALSE(d.result.has_value()) << b.file;
    EXPECT_EQ(d.result.error(), b.text) << b.file;
  }
}

TEST(Decoder, StartSeekAndRetirement) {
  // A start at 0.5 s decodes from (about) there, in every kind of file the player takes.
  for (const char* file : {"flac16.flac", "plain.mp3", "tone.wav", "aac.m4a", "adts.aac"}) {
    SCOPED_TRACE(file);
    const Decoded all = decode(file);
    ASSERT_TRUE(all.result);
    DecodeControl control = new_decode_control();
    control.start_at = 0.5;
    size_t got = 0;
    auto r = decode_loop(*open_file_source(fixture(file)), [&](DecodedChunk&& c) {
      got += c.samples.size();
      return true;
    }, control);
    ASSERT_TRUE(r);
    EXPECT_LT(got, all.audio.samples.size() * 6 / 10);
    EXPECT_GT(got, all.audio.samples.size() * 3 / 10);
  }

  // A moved generation stops at the next packet.
  std::expected<void, std::string> r;
  auto gen = std::make_shared<std::atomic<uint64_t>>(7);
  DecodeControl moving{std::nullopt, std::make_shared<std::atomic<uint32_t>>(0), gen, 7};
  int chunks = 0;
  r = decode_loop(*open_file_source(fixture("flac16.flac")), [&](DecodedChunk&&) {
    if (++chunks == 2) gen->store(8);
    return true;
  }, moving);
  EXPECT_TRUE(r);
  EXPECT_EQ(chunks, 2);
  // A sink that is gone ends the loop as a success too.
  chunks = 0;
  r = decode_loop(*open_file_source(fixture("flac16.flac")), [&](DecodedChunk&&) { return ++chunks < 3; },
                  new_decode_control());
  EXPECT_TRUE(r);
  EXPECT_EQ(chunks, 3);
}

// The seek fixtures hold 2 kHz from 4.0 s to 4.2 s: after a start at 4.0 s the 3 kHz that
// follows comes 0.2 s into what is played, and the position the decoder reports (the target, or
// where it says it landed) is the file's time of the first sample.
TEST(Decoder, AStartPositionPlaysFromTheSampleAskedForInEveryListedFormat) {
  for (const char* file : {"seek.wav", "seek.flac", "seek.mp3", "seek-q3.ogg", "seek-q6.ogg", "seek-sparse.ogg",
                           "seek-aac.m4a", "seek-alac.m4a", "seek.aac"}) {
    SCOPED_TRACE(file);
    DecodeControl control = new_decode_control();
    control.start_at = 4.0;
    std::optional<double> landed;
    control.landed = [&](double s) { landed = s; };
    DecodedAudio audio;
    ASSERT_TRUE(decode_loop(*open_file_source(fixture(file)), append_to(audio), control));
    ASSERT_EQ(audio.channels, 2);
    const auto edge = testing::tone_edge(audio.samples, 2, audio.sample_rate, {3000}, 0.25);
    ASSERT_TRUE(edge) << "the 3 kHz never came";
    const double first = 4.2 - double(*edge) / audio.sample_rate;  // the file's time of the first sample played
    const double shown = landed.value_or(4.0);
    EXPECT_NEAR(first, 4.0, 0.03);
    EXPECT_NEAR(shown, first, 0.03);
  }
}

TEST(Decoder, FileAndBytesDecodeAlike) {
  std::ifstream in(fixture("vorbis.ogg"), std::ios::binary);
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
  auto from_bytes = decode_all(bytes_source(bytes));
  const Decoded from_file = decode("vorbis.ogg");
  ASSERT_TRUE(from_bytes && from_file.result);
  EXPECT_EQ(from_bytes->samples, from_file.audio.samples);
}

}  // namespace
}  // namespace vz::audio
