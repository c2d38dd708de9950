#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/bounded.hpp"

#include "common/files.hpp"
#include "metadata/commands.hpp"
#include "metadata/reader.hpp"

using namespace vz::metadata;

namespace {

std::string fixture(const std::string& name) {
  return std::string(VEVOZODID_SOURCE_DIR) + "/tests/fixtures/library/" + name;
}

std::string json_or_error(const std::expected<TrackMetadata, std::string>& m) {
  return m ? vz::to_compact(vz::Json(*m)) : "error: " + m.error();
}

const std::string kPng64 = "iVBORw0KGgpmYWtlcG5nMQ==";

struct Case {
  const char* file;
  std::string json;  // with cover art; the same for the path and the byte form
};

const Case kCases[] = {
    // ID3v2 wins over ID3v1; the first picture (empty MIME type) is taken although the second is the front cover.
    {"id3v2_and_v1.mp3",
     R"({"title":"Title v2","artist":"Artist v2","album":"Album v2","duration_seconds":1.152,)"
     R"("artwork_data_url":"data:image/jpeg;base64,/9j/4GZha2VqcGVn","lyrics":"First line\nSecond line"})"},
    {"id3v1_only.mp3",
     R"({"title":"Only v1 title","artist":"Only v1 artist","album":null,"duration_seconds":1.152,)"
     R"("artwork_data_url":null,"lyrics":null})"},
    {"no_tags.mp3",
     R"({"title":null,"artist":null,"album":null,"duration_seconds":1.152,"artwork_data_url":null,"lyrics":null})"},
    // The empty first TITLE is kept, three spaces stay, blank lyrics are dropped, image/webp passes through.
    {"vorbis.flac",
     R"({"title":"","artist":"   ","album":"Flac album","duration_seconds":1.0,)"
     R"("artwork_data_url":"data:image/webp;base64,UklGRgwAAABXRUJQVlA4IA==","lyrics":null})"},
    {"no_items.flac",
     R"({"title":null,"artist":null,"album":null,"duration_seconds":1.0,"artwork_data_url":null,"lyrics":null})"},
    {"vorbis.ogg",
     R"({"title":"","artist":"Ogg artist","album":null,"duration_seconds":1.0,)"
     R"("artwork_data_url":"data:image/png;base64,)" + kPng64 + R"(","lyrics":"  ogg words  "})"},
    {"atoms.m4a",
     R"({"title":"Mp4 title","artist":"Mp4 artist","album":"Mp4 album","duration_seconds":1.1280000000000001,)"
     R"("artwork_data_url":"data:image/png;base64,)" + kPng64 + R"(","lyrics":"Mp4 lyrics"})"},
    // Nine ADTS frames of 1024 samples at 8 kHz.
    {"id3v2.aac",
     R"({"title":"Aac title","artist":"Aac artist","album":null,"duration_seconds":1.152,)"
     R"("artwork_data_url":null,"lyrics":null})"},
    // The first Title item is binary: no title, the text Title after it is not consulted.
    {"apev2.wv",
     R"({"title":null,"artist":"Ape artist","album":"Ape album","duration_seconds":1.0,)"
     R"("artwork_data_url":"data:image/png;base64,)" + kPng64 + R"(","lyrics":"Ape lyrics"})"},
    {"info_and_id3.wav",
     R"({"title":"Wav id3 title","artist":"Wav id3 artist","album":null,"duration_seconds":1.0,)"
     R"("artwork_data_url":null,"lyrics":null})"},
    {"info_only.wav",
     R"({"title":"Info title","artist":"Info artist","album":"Info album","duration_seconds":1.0,)"
     R"("artwork_data_url":null,"lyrics":null})"},
    {"text_chunks.aiff",
     R"({"title":"Aiff name","artist":"Aiff author","album":null,"duration_seconds":1.0,)"
     R"("artwork_data_url":null,"lyrics":null})"},
    // The ID3v2 chunk is preferred even though it has no artist and the text chunks have one.
    {"text_chunks_and_id3.aiff",
     R"({"title":"Aiff id3 title","artist":null,"album":null,"duration_seconds":1.0,)"
     R"("artwork_data_url":null,"lyrics":null})"},
};

}  // namespace

TEST(ReadTrackMetadata, FixturesByPathAndByBytes) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(json_or_error(read_track_metadata(fixture(c.file), true)), c.json);

    auto bytes = vz::files::read_regular_file(fixture(c.file), size_t{1} << 32);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(json_or_error(read_track_metadata_bytes(*bytes, true)), c.json);

    // Without cover art (the folder scan) only the artwork differs.
    auto expected = vz::Json::parse(c.json);
    expected["artwork_data_url"] = nullptr;
    EXPECT_EQ(json_or_error(read_track_metadata(fixture(c.file), false)), vz::to_compact(expected));

    auto command = cmd_read_metadata(fixture(c.file));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(vz::to_compact(*command), c.json);
  }
}

TEST(ReadTrackMetadata, FailuresCarryTheReadersText) {
  const std::string unknown_ext(kUnknownExtension), unknown_content(kUnknownContent), malformed(kMalformed);
  EXPECT_EQ(read_track_metadata(fixture("sealed.wxk"), true).error(), unknown_ext);
  EXPECT_EQ(read_track_metadata(fixture("README"), true).error(), unknown_ext);
  EXPECT_EQ(read_track_metadata(fixture("missing.mp3"), true).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_track_metadata(fixture("not_audio.mp3"), true).error(), malformed);
  EXPECT_EQ(cmd_read_metadata(fixture("sealed.wxk")).error(), unknown_ext);
  // A FIFO named like an audio file answers at once instead of waiting for a writer.
  const std::string fifo = std::filesystem::temp_directory_path() / ("vz-fifo-" + std::to_string(::getpid()) + ".mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_track_metadata(fifo, true).error(), vz::files::kNotRegularFile);
  std::filesystem::remove(fifo);

  for (const char* name : {"sealed.wxk", "not_audio.mp3"}) {
    auto bytes = vz::files::read_regular_file(fixture(name), size_t{1} << 32);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(read_track_metadata_bytes(*bytes, true).error(), unknown_content) << name;
  }
  EXPECT_EQ(read_track_metadata_bytes("", true).error(), unknown_content);
  // A known signature with nothing readable behind it.
  EXPECT_EQ(read_track_metadata_bytes("fLaC\x80", true).error(), malformed);
  // A WavPack block without samples whose size plus 8 is 2^32: a walk by block sizes stands still.
  std::string standing("wvpk\xf8\xff\xff\xff", 8);
  standing.resize(32, '\0');
  EXPECT_EQ(read_track_metadata_bytes(standing, true).error(), malformed);
}

// Two gibibytes of zeros (sparse, so they cost no disk) named like audio, alone or behind a real
// file: TagLib searches them for a frame, a marker or a last page, byte by byte, and used to take
// minutes over each. The searches are bounded: each file answers at once, with the text it always
// had. Behind a real file the tags stay; only a duration that TagLib reads from the last frame or
// page is unknown when the end holds none.
TEST(ReadTrackMetadata, LargeFilesWithoutAudioAnswerAtOnce) {
  const std::string none = R"({"title":null,"artist":null,"album":null,"duration_seconds":0.0,)"
                           R"("artwork_data_url":null,"lyrics":null})";
  struct Case {
    std::string name;
    const char* head;  // the fixture the zeros follow, or none
    std::string answer;
  };
  const std::string malformed = "error: " + std::string(kMalformed);
  const auto cases = std::make_shared<const std::vector<Case>>(std::vector<Case>{
      {"zeros.mp3", nullptr, malformed},
      {"zeros.flac", nullptr, malformed},
      {"zeros.ogg", nullptr, malformed},
      {"zeros.opus", nullptr, malformed},
      {"zeros.ape", nullptr, none},
      {"zeros.m4a", nullptr, malformed},
      {"zeros.aac", nullptr, malformed},
      {"tail.mp3", "id3v2_and_v1.mp3",
       R"({"title":"Title v2","artist":"Artist v2","album":"Album v2","duration_seconds":0.0,)"
       R"("artwork_data_url":null,"lyrics":"First line\nSecond line"})"},
      {"tail.flac", "vorbis.flac",
       R"({"title":"","artist":"   ","album":"Flac album","duration_seconds":1.0,"artwork_data_url":null,"lyrics":null})"},
      {"tail.ogg", "vorbis.ogg",
       R"({"title":"","artist":"Ogg artist","album":null,"duration_seconds":0.0,"artwork_data_url":null,"lyrics":"  ogg words  "})"},
  });
  const auto dir = std::filesystem::temp_directory_path() / ("vz-junk-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : *cases) {
    if (c.head) std::filesystem::copy_file(fixture(c.head), dir / c.name);
    else std::ofstream(dir / c.name).flush();
    std::filesystem::resize_file(dir / c.name, std::uintmax_t{2} << 30);
  }
  auto answers = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(vz::testing::ends_within(std::chrono::seconds(30), [cases, answers, dir] {
    for (const Case& c : *cases) answers->push_back(json_or_error(read_track_metadata(dir / c.name, false)));
  })) << "still reading after 30 s";
  for (std::size_t i = 0; i < answers->size(); ++i) EXPECT_EQ((*answers)[i], (*cases)[i].answer) << (*cases)[i].name;
  std::filesystem::remove_all(dir);
  EXPECT_EQ(json_or_error(read_track_metadata(fixture("no_tags.mp3"), true)), kCases[2].json) << "still reading";
}

TEST(ReadTrackMetadata, ByteFormFindsTheFormatBehindId3v2AndJunk) {
  auto flac = vz::files::read_regular_file(fixture("vorbis.flac"), size_t{1} << 32);
  auto mp3 = vz::files::read_regular_file(fixture("no_tags.mp3"), size_t{1} << 32);
  ASSERT_TRUE(flac && mp3);
  // An extension-less copy on disk would be refused; the bytes are told by content.
  auto m = read_track_metadata_bytes(*flac, false);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->album, "Flac album");

  auto junk = read_track_metadata_bytes(std::string(100, '\0') + *mp3, false);
  ASSERT_TRUE(junk.has_value()) << junk.error();
  EXPECT_GT(junk->duration_seconds, 1.0);
}

TEST(BuildTrackMetadata, ChoosesTagAndPictureByTheRules) {
  const Picture tiff{MimeType::from_text("image/tiff"), "ab"};
  TaggedFile file{{Tag{TagKind::ape, {}, {{ItemKey::track_title, "ape"}}},
                   Tag{TagKind::id3v1, {}, {{ItemKey::track_title, "v1"}}}},
                  TagKind::id3v2};
  // No tag of the preferred kind: the first tag of the list.
  EXPECT_EQ(build_track_metadata(file, true).title, "ape");
  file.tags.push_back(Tag{TagKind::id3v2, {tiff}, {{ItemKey::lyrics, " \n\t"}, {ItemKey::track_title, "v2"}}});
  file.duration_secs = 3;
  file.duration_nanos = 250'000'000;
  const auto m = build_track_metadata(file, true);
  EXPECT_EQ(m.title, "v2");
  EXPECT_EQ(m.lyrics, std::nullopt);
  EXPECT_EQ(m.artwork_data_url, "data:image/tiff;base64,YWI=");
  EXPECT_DOUBLE_EQ(m.duration_seconds, 3.25);

  struct MimeCase { MimeType mime; const char* text; };
  const MimeCase mimes[] = {
      {MimeType::from_text("image/png"), "image/png"}, {MimeType::from_text("image/bmp"), "image/bmp"},
      {MimeType::from_text("image/gif"), "image/gif"}, {MimeType::from_text("image/webp"), "image/webp"},
      {MimeType::from_text(""), "image/jpeg"},         {MimeType::from_image_bytes("GIF89a.."), "image/gif"},
      {MimeType::from_image_bytes("BM.."), "image/bmp"}, {MimeType::from_image_bytes("??"), "image/jpeg"},
  };
  for (const auto& c : mimes) EXPECT_EQ(mime_text(c.mime), c.text);

  EXPECT_EQ(vz::to_compact(vz::Json(TrackMetadata{.duration_seconds = std::nan("")})),
            R"({"title":null,"artist":null,"album":null,"duration_seconds":null,"artwork_data_url":null,"lyrics":null})");
}
