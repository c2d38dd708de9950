// Encodings and clips made as the source decodes are the very bytes the one-piece forms made: the
// digests below were taken from the encoder and the clip writer when they still held the whole
// track, for sources generated here and for MP3 and FLAC files kept in tests/fixtures/convert/pinned
// (made once by make-fixtures.sh, whose sox dither differs from run to run, so they are kept as
// they were when the digests were taken).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "convert/commands.hpp"
#include "convert/transcode.hpp"
#include "support.hpp"
#include "zaduzored-idod/src/crypto.hpp"

using namespace vz;
using namespace vz::convert;
using namespace vz::convert::testing;

namespace {

// A gliding tone with a little pseudo-random noise, different in every channel.
std::vector<float> glide(double seconds, uint16_t channels, uint32_t rate) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> samples(frames * channels);
  uint32_t noise = 12345;
  for (size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    for (uint16_t c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double hz = 150.0 * (c + 1) + 40.0 * t;
      const double v = 0.6 * std::sin(2 * std::numbers::pi * hz * t) + 0.05 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
      samples[f * channels + c] = static_cast<float>(v);
    }
  }
  return samples;
}

std::string digest(std::string_view bytes) { return zaduzored::hex_lower(zaduzored::blake3(zaduzored::as_bytes(bytes))); }

class Streamed : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    write_wav(path("stereo.wav"), glide(7, 2, 44100), 2, 44100);
    write_wav(path("mono.wav"), glide(3, 1, 22050), 1, 22050);
    write_wav(path("six.wav"), glide(2, 6, 48000), 6, 48000);
  }
  std::string source(const std::string& name) const {
    if (name.starts_with("pinned:"))
      return (fs::path(VEVOZODID_SOURCE_DIR) / "tests" / "fixtures" / "convert" / "pinned" / name.substr(7)).string();
    return path(name);
  }
};

}  // namespace

TEST_F(Streamed, EncodingsAreTheOnePieceBytes) {
  struct Case {
    const char* source;
    const char* quality;
    const char* digest;
  };
  for (const Case& c : {
           Case{"stereo.wav", "128", "71a75a60b9d4241d2f72e577f3922ed8cf2968570bdf327d2ce8ec6e850cd47d"},
           Case{"stereo.wav", "320", "d6a69dff38190a1f78d1b084fab13a90f56515e55c098ebd95210f496a1d2411"},
           Case{"mono.wav", "96", "b5af918250a9a241de8c6b483fe62c8178f563f39fb496b8742f83bf6a385ebe"},
           Case{"six.wav", "192", "ab92a38299f22f31820e909875b2fc6a9504b8da78c9ca3127e45e3af5813ab4"},
           Case{"pinned:stereo44k.flac", "160", "5688e055cfa370ed12b6dab4a94f92e06a5d59f39627d3044deb4a4055b2ed9d"},
           Case{"pinned:stereo44k.mp3", "256", "8b22b3e8246162bddbc22b6332d1638d304c8a3c08170e7bbb766f3b3543427f"},
       }) {
    auto payload = payload_of(source(c.source), c.quality);
    ASSERT_TRUE(payload) << c.source << ": " << payload.error();
    EXPECT_EQ(digest(payload->bytes), c.digest) << c.source << " at " << c.quality;
  }
}

TEST_F(Streamed, ClipsAreTheOnePieceBytes) {
  struct Case {
    const char* source;
    double start, end;
    const char* digest;
  };
  for (const Case& c : {
           Case{"stereo.wav", 1.3, 5.9, "24bc1dbf6472b669eedffa3a8d30eeb36e5c28185e8dbf85508dd77014bd0fca"},
           Case{"mono.wav", -1, 99, "366efe2da1aed518443c5228838d982f2f0009e8b4c412c7f58dd3b6b276da4f"},
           Case{"six.wav", 0.1, 0.9, "0b25dbeea4420a64cdd775c7786671878346fc0a8a20c08fa98b842dc7856199"},
           Case{"pinned:stereo44k.mp3", 0.5, 2.5, "cf433fe1cf46b33a13b9d443b0c5fbadd15a2955a9692702d4ba218ab836e9fd"},
           Case{"pinned:stereo44k.flac", 0.01, 2.99, "ede3d3c1bf954d4171f9e3ad803dae2f617e08f6face0b9c1511a9ef3c603500"},
       }) {
    const std::string out = path("clip.wav");
    auto made = cmd_export_clip(source(c.source), c.start, c.end, out);
    ASSERT_TRUE(made) << c.source << ": " << made.error();
    EXPECT_EQ(digest(slurp(out)), c.digest) << c.source << " " << c.start << "-" << c.end;
  }
}
