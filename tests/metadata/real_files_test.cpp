// Real files of the shapes other readers take in their stride: stacked and padded tags, junk after
// the audio, large pictures, long streams, a movie box after the media data, an id3 chunk. The
// committed script makes them, large as they are, into a temporary folder, with what mutagen reads
// from each; the reader must read the same tags, cover and duration, by path and from bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/files.hpp"
#include "common/json.hpp"
#include "metadata/reader.hpp"

namespace fs = std::filesystem;
using namespace vz::metadata;

namespace {

std::optional<std::string> text_or_none(const vz::Json& v) {
  return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
}

std::string read_all(const fs::path& p) {
  auto bytes = vz::files::read_regular_file(p.string(), size_t{1} << 32);
  return bytes ? std::move(*bytes) : std::string();
}

// A data URL too long to print: its length and head instead.
std::string shown(const std::optional<std::string>& url) {
  if (!url) return "none";
  return std::to_string(url->size()) + " bytes, " + url->substr(0, 40);
}

void expect_as_mutagen(const TrackMetadata& m, const vz::Json& e, const std::optional<std::string>& cover) {
  EXPECT_EQ(m.title, text_or_none(e["title"]));
  EXPECT_EQ(m.artist, text_or_none(e["artist"]));
  EXPECT_EQ(m.album, text_or_none(e["album"]));
  EXPECT_NEAR(m.duration_seconds, e["duration"].get<double>(), 0.5);
  EXPECT_TRUE(m.artwork_data_url == cover) << "cover " << shown(m.artwork_data_url) << ", mutagen's " << shown(cover);
}

}  // namespace

TEST(RealFiles, ReadAsMutagenReadsThem) {
  const fs::path dir = fs::temp_directory_path() / ("vz-real-files-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string make =
      "bash '" + std::string(VEVOZODID_SOURCE_DIR) + "/tests/fixtures/library/make-real-files.sh' '" + dir.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const vz::Json expected = vz::Json::parse(read_all(dir / "expected.json"));
  ASSERT_FALSE(expected.empty());

  for (const vz::Json& e : expected) {
    const std::string name = e["file"].get<std::string>();
    SCOPED_TRACE(name + ": " + e["note"].get<std::string>());
    std::optional<std::string> cover;
    if (!e["cover_mime"].is_null())
      cover = picture_data_url({MimeType::from_text(e["cover_mime"].get<std::string>()), read_all(e["cover_file"].get<std::string>())});

    const auto by_path = read_track_metadata((dir / name).string(), true);
    ASSERT_TRUE(by_path.has_value()) << by_path.error();
    expect_as_mutagen(*by_path, e, cover);

    const auto scanned = read_track_metadata((dir / name).string(), false);
    ASSERT_TRUE(scanned.has_value()) << scanned.error();
    expect_as_mutagen(*scanned, e, std::nullopt);

    const auto by_bytes = read_track_metadata_bytes(read_all(dir / name), true);
    ASSERT_TRUE(by_bytes.has_value()) << by_bytes.error();
    expect_as_mutagen(*by_bytes, e, cover);
  }
  fs::remove_all(dir);
}
