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

namespace {

// What the export cuts from a decode of 3 s of 44.1 kHz stereo (132300 frames, each sample
// holding its frame's number) delivered in pieces that split frames: "first-end" of the frames
// it keeps, or the error.
std::string section_of(double start, double end) {
  auto section = ClipSection::create(start, end);
  if (!section) return section.error();
  constexpr size_t kFrames = 132300;
  std::vector<float> kept;
  size_t sample = 0;
  for (size_t piece = 1; sample < 2 * kFrames; piece = piece % 2001 + 1000) {
    audio::DecodedChunk chunk{.samples = {}, .sample_rate = 44100, .channels = 2};
    for (; chunk.samples.size() < piece && sample < 2 * kFrames; ++sample)
      chunk.samples.push_back(static_cast<float>(sample / 2));
    const std::span<const float> frames = section->cut(chunk);
    kept.insert(kept.end(), frames.begin(), frames.end());
  }
  if (kept.empty()) return std::string(kClipEmpty);
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i] != kept[0] + static_cast<float>(i / 2)) return "frames out of order at " + std::to_string(i);
  return std::to_string(static_cast<size_t>(kept[0])) + "-" + std::to_string(static_cast<size_t>(kept[0]) + kept.size() / 2);
}

}  // namespace

TEST(Clip, SectionRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, end;
    std::string expected;
  };
  for (const Case& c : {Case{1.5, 2.0, "66150-88200"}, Case{-5, 1, "0-44100"}, Case{2, 99, "88200-132300"},
                        Case{0.1, 0.1000227, "4410-4411"},
                        // A mark inside a frame starts or ends the section at that frame's start.
                        Case{0.50002, 1, "22050-44100"}, Case{1, 1.50002, "44100-66150"},
                        Case{10, 10, "clip end must be after start"},
                        Case{2, 1, "clip end must be after start"}, Case{nan, 1, "clip end must be after start"},
                        Case{0, nan, "clip end must be after start"}, Case{4, 5, "selected section is empty"},
                        Case{1.00001, 1.00002, "selected section is empty"}, Case{-3, -1, "selected section is empty"}})
    EXPECT_EQ(section_of(c.start, c.end), c.expected) << c.start << " " << c.end;
}

TEST(Clip, TooLongForTheHeaderIsRefused) {
  static const float sample = 0;
  // Never read: the size is refused before any sample is touched or any file is made.
  const std::span<const float> huge(&sample, (size_t{1} << 31) - 18);
  const std::string out = (fs::temp_directory_path() / "vz-clip-never-written.wav").string();
  {
    auto writer = WavWriter::create(out, 2, 44100);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->write(huge).error(), kClipTooLong);
  }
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
  // Marks 0.72 of a frame later cut the same frames.
  ASSERT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0.250015, 0.750015, path("m-inside.wav")));
  EXPECT_TRUE(slurp(path("m-inside.wav")) == mono) << "marks inside a frame cut other frames";
  EXPECT_EQ(run_tool("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                     path("m.wav") + "'"),
            "pcm_s16le,48000,1");
}

TEST_F(ClipExport, ContainersAndFailures) {
  const std::string wav = slurp(fixture("mono48k.wav"));
  seal_file(path("Song.WXK"), wav, "wav");
  seal_file(path("gated.wxk"), wav, "wav", {{"w", *zaduzored::pubkey_from_signature("s")}});

  ASSERT_TRUE(cmd_export_clip(path("Song.WXK"), 0.25, 0.75, path("from-open.wav")));
  ASSERT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0.25, 0.75, path("from-file.wav")));
  EXPECT_EQ(slurp(path("from-open.wav")), slurp(path("from-file.wav")));
  // A chosen path that is a link: the clip is written where it leads.
  fs::create_symlink(path("from-file.wav"), path("link.wav"));
  ASSERT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0, 0.25, path("link.wav")));
  EXPECT_TRUE(fs::is_symlink(path("link.wav")));
  EXPECT_EQ(slurp(path("from-file.wav")).size(), 44u + 2u * 12000u);

  EXPECT_EQ(cmd_export_clip(path("gated.wxk"), 0, 1, path("x.wav")).error(), kGatedClip);
  // The marks are checked before the input is touched.
  EXPECT_EQ(cmd_export_clip(path("missing.wav"), 3, 3, path("x.wav")).error(), "clip end must be after start");
  EXPECT_EQ(cmd_export_clip(fixture("mono48k.wav"), 5, 6, path("x.wav")).error(), "selected section is empty");
  const std::string unwritable = path("no-folder/x.wav");
  EXPECT_TRUE(cmd_export_clip(fixture("mono48k.wav"), 0, 1, unwritable).error().starts_with("write " + unwritable + ": "));
  EXPECT_FALSE(fs::exists(path("x.wav")));
}
