// Clip export: the section's frames, the WAV header byte for byte, and the sources a clip reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "convert/commands.hpp"
#include "support.hpp"
#include "zaduzored-idod/src/envelope.hpp"

using namespace vz;
using namespace vz::convert;
using namespace vz::convert::testing;

TEST(Clip, SectionRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, end;
    std::string expected;  // "first-end" or the error
  };
  // 44100 Hz stereo, 3 s: 132300 frames.
  for (const Case& c : {Case{1.5, 2.0, "66150-88200"}, Case{-5, 1, "0-44100"}, Case{2, 99, "88200-132300"},
                        Case{10, 10, "clip end must be after start"}, Case{2, 1, "clip end must be after start"},
                        Case{nan, 1, "clip end must be after start"}, Case{0, nan, "clip end must be after start"},
                        Case{4, 5, "selected section is empty"},
                        Case{1.00001, 1.00002, "selected section is empty"}, Case{-3, -1, "selected section is empty"}}) {
    auto range = clip_frames(c.start, c.end, 132300 * 2, 2, 44100);
    EXPECT_EQ(range ? std::to_string(range->first) + "-" + std::to_string(range->end) : range.error(), c.expected)
        << c.start << " " << c.end;
  }
}

TEST(Clip, TooLongForTheHeaderIsRefused) {
  static const float sample = 0;
  // Never read: the size is refused before any sample is touched or any file is made.
  const std::span<const float> huge(&sample, (size_t{1} << 31) - 18);
  const std::string out = (fs::temp_directory_path() / "vz-clip-never-written.wav").string();
  EXPECT_EQ(write_wav_clip(out, huge, 2, 44100).error(), kClipTooLong);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(wav_header(2 * huge.size(), 2, 44100).error(), kClipTooLong);
  EXPECT_TRUE(wav_header(2 * huge.size() - 2, 2, 44100));
}

namespace {

class ClipExport : public TempDir {
 protected:
  std::string soxi(const std::string& file) {
    return run_tool("soxi -r '" + file + "' && soxi -c '" + file + "' && soxi -s '" + file + "' && soxi -b '" + file + "'");
  }
};

std::string header_hex(const std::string& file) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : file.substr(0, kWavHeaderSize)) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace

TEST_F(ClipExport, HeadersByteForByte) {
  // 1.5 s to 2.0 s of stereo 44.1 kHz: 22050 frames, 88200 bytes of data.
  ASSERT_EQ(cmd_export_clip(fixture("stereo44k.wav"), 1.5, 2.0, path("s.wav")), path("s.wav"));
  const std::string stereo = slurp(path("s.wav"));
  EXPECT_EQ(stereo.size(), 44u + 88200u);
  EXPECT_EQ(header_hex(stereo),
            "52494646"  "ac580100" "57415645" "666d7420" "10000000" "0100" "0200" "44ac0000" "10b10200" "0400" "1000"
            "64617461" "88580100");
  EXPECT_EQ(soxi(path("s.wav")), "44100\n2\n22050\n16");

  // Mono 48 kHz, 0.25 s to 0.75 s: 24000 frames.
  ASSERT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0.25, 0.75, path("m.wav")));
  const std::string mono = slurp(path("m.wav"));
  EXPECT_EQ(mono.size(), 44u + 48000u);
  EXPECT_EQ(header_hex(mono),
            "52494646" "a4bb0000" "57415645" "666d7420" "10000000" "0100" "0100" "80bb0000" "00770100" "0200" "1000"
            "64617461" "80bb0000");
  EXPECT_EQ(soxi(path("m.wav")), "48000\n1\n24000\n16");
  EXPECT_EQ(run_tool("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                     path("m.wav") + "'"),
            "pcm_s16le,48000,1");
}

TEST_F(ClipExport, ContainersAndFailures) {
  const std::string wav = slurp(fixture("mono48k.wav"));
  auto open = *seal_open_wxk(zaduzored::as_bytes(wav), "wav");
  auto gated = *seal_gated_wxk(zaduzored::as_bytes(wav), "wav", {{"w", *zaduzored::pubkey_from_signature("s")}});
  spill(path("Song.WXK"), std::string(open.begin(), open.end()));
  spill(path("gated.wxk"), std::string(gated.begin(), gated.end()));

  ASSERT_TRUE(cmd_export_clip(path("Song.WXK"), 0.25, 0.75, path("from-open.wav")));
  ASSERT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0.25, 0.75, path("from-file.wav")));
  EXPECT_EQ(slurp(path("from-open.wav")), slurp(path("from-file.wav")));

  EXPECT_EQ(cmd_export_clip(path("gated.wxk"), 0, 1, path("x.wav")).error(), kGatedClip);
  // The marks are checked before the input is touched.
  EXPECT_EQ(cmd_export_clip(path("missing.wav"), 3, 3, path("x.wav")).error(), "clip end must be after start");
  EXPECT_EQ(cmd_export_clip(fixture("mono48k.wav"), 5, 6, path("x.wav")).error(), "selected section is empty");
  const std::string unwritable = path("no-folder/x.wav");
  EXPECT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0, 1, unwritable).error().starts_with("write " + unwritable + ": "));
  EXPECT_FALSE(fs::exists(path("x.wav")));
}
