#include "lyrics/lrc.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/files.hpp"
#include "../common/write_file.hpp"

using namespace vz::lyrics;

namespace {

// "ms|text" per parsed line, joined by newlines; "null" when nothing parses.
std::string lines_of(std::string_view lrc) {
  auto doc = parse_lrc(lrc);
  if (!doc) return "null";
  std::string out;
  for (const auto& l : doc->lines) out += std::to_string(l.timestamp_ms) + "|" + l.text + "\n";
  return out;
}

}  // namespace

TEST(ParseLrc, TagFormsByTable) {
  struct Case { std::string lrc, lines; };
  const Case cases[] = {
      {"[00:12.00]Hello\n[00:05.50]First\n[00:12.00]Again", "5500|First\n12000|Hello\n12000|Again\n"},
      {"[00:12.5]x\n[00:12.50]y\n[00:12.345]z", "12345|z\n12500|x\n12500|y\n"},
      {"[00:30.00]", "30000|\n"},
      {"[00:10.00][00:20.00]Chorus", "10000|[00:20.00]Chorus\n"},
      {"[1:05]a\n[00:75.5]b", "65000|a\n75500|b\n"},
      {"[+1:+2.+5]signs", "62500|signs\n"},
      {"[00:01.00]  \u3000padded words\t ", "1000|padded words\n"},
      // four or more fraction digits: the first three count
      {"[00:01.2349]x", "1234|x\n"},
      // skipped: leading space, BOM, header tags, a third field, signs, spaces, empties, no "]"
      {" [00:01.00]a\n\xEF\xBB\xBF[00:02.00]b\n[ar:Someone]\n[offset:+100]\n[00:12:34]c\n[-1:00]d\n"
       "[00: 01]e\n[:01]f\n[00:]g\n[00:01.]h\n[00:01.+]i\n[++1:00]j\n[00:01.00k\n[0001]l\n"
       "[99999999999999999999:00]m\n[307445734561825861:00]n\n[00:03.00]kept",
       "3000|kept\n"},
      {"", "null"},
      {"[ar:Only]\n[ti:Headers]\n", "null"},
      // a carriage return not before a line feed stays in the line
      {"[00:01.00]a\rb\n[00:02.00]end\r", "1000|a\rb\n2000|end\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.lrc), c.lines) << c.lrc;

  EXPECT_EQ(lines_of("[00:01.00] one \r\n\r\n[00:02.00]two\r\n"), lines_of("[00:01.00] one \n\n[00:02.00]two\n"));
}

TEST(ParseLrc, JsonForm) {
  auto doc = parse_lrc("[00:02.00]b\n[00:01.00]a \"q\"");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(vz::to_compact(vz::Json(*doc)),
            R"({"lines":[{"timestamp_ms":1000,"text":"a \"q\""},{"timestamp_ms":2000,"text":"b"}],"source":"Sidecar"})");
  EXPECT_EQ(vz::Json(LyricsSource::EmbeddedId3), "EmbeddedId3");
  EXPECT_EQ(vz::Json(LyricsSource::Server), "Server");
  EXPECT_EQ(vz::Json(LyricsSource::Manual), "Manual");
}

TEST(Sidecar, PathRule) {
  EXPECT_EQ(sidecar_path("/m/song.flac"), "/m/song.lrc");
  EXPECT_EQ(sidecar_path("/m/a.b.mp3"), "/m/a.b.lrc");
  EXPECT_EQ(sidecar_path("12345"), "12345.lrc");
  EXPECT_EQ(sidecar_path("/m.d/noext"), "/m.d/noext.lrc");
}

class SidecarFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vz-lrc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(SidecarFiles, SaveThenLoadRoundTrip) {
  // What the tap editor writes: two-digit fractions, lines joined by line feeds.
  const std::string lrc = "[00:01.25]  First line \n[00:03.50]Second\n[01:02.00]\n[00:00.10]Intro";
  auto saved = save_sidecar_lrc(path("song.mp3"), lrc);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, path("song.lrc"));
  EXPECT_EQ(vz::files::read_regular_file(path("song.lrc"), size_t{1} << 32).value(), lrc);  // written unchanged
  EXPECT_FALSE(std::filesystem::exists(path("song.mp3")));         // the audio file is not needed

  EXPECT_EQ(vz::to_compact(vz::Json(load_sidecar_lrc(path("song.mp3")))),
            R"({"lines":[{"timestamp_ms":100,"text":"Intro"},{"timestamp_ms":1250,"text":"First line"},)"
            R"({"timestamp_ms":3500,"text":"Second"},{"timestamp_ms":62000,"text":""}],"source":"Sidecar"})");

  // A second save replaces the whole content, and the next load sees it.
  ASSERT_TRUE(save_sidecar_lrc(path("song.mp3"), "[00:09.00]new").has_value());
  EXPECT_EQ(vz::to_compact(vz::Json(load_sidecar_lrc(path("song.flac")))),
            R"({"lines":[{"timestamp_ms":9000,"text":"new"}],"source":"Sidecar"})");
}

TEST_F(SidecarFiles, LoadGivesNullForEveryProblem) {
  ASSERT_TRUE(vz::testing::write_file(path("bad.lrc"), "[00:01.00]caf\xE9\n").has_value());
  ASSERT_TRUE(vz::testing::write_file(path("empty.lrc"), "").has_value());
  ASSERT_TRUE(vz::testing::write_file(path("rel.lrc"), "[00:01.00]x").has_value());
  EXPECT_FALSE(load_sidecar_lrc(path("bad.mp3")));
  EXPECT_FALSE(load_sidecar_lrc(path("empty.mp3")));
  EXPECT_FALSE(load_sidecar_lrc(path("missing.mp3")));
  // Sidecars that would block, never end, or are not lyrics by their size: no lyrics, at once.
  ASSERT_EQ(::mkfifo(path("fifo.lrc").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", path("zero.lrc"));
  std::filesystem::create_directory(path("folder.lrc"));
  ASSERT_TRUE(vz::testing::write_file(path("huge.lrc"), "[00:01.00]x\n" + std::string(kMaxSidecarBytes, ' ')));
  for (const char* name : {"fifo.mp3", "zero.mp3", "folder.mp3", "huge.mp3"}) EXPECT_FALSE(load_sidecar_lrc(path(name))) << name;
  // A catalogue id is not a path, even when a file of that name lies in the working folder.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  EXPECT_FALSE(load_sidecar_lrc("rel"));
  EXPECT_FALSE(load_sidecar_lrc("rel.mp3"));
  std::filesystem::current_path(cwd);
}

TEST_F(SidecarFiles, SaveRefusesWhatIsNotAFileAndPassesOnWriteErrors) {
  for (const char* p : {"12345", "song.mp3", "", "/"}) EXPECT_EQ(save_sidecar_lrc(p, "x").error(), kNotAFile) << p;
  EXPECT_EQ(save_sidecar_lrc(path("noext"), "x").error(), kNotAFile);
  EXPECT_EQ(save_sidecar_lrc(path(".hidden"), "x").error(), kNotAFile);
  EXPECT_EQ(save_sidecar_lrc(path("gone/song.mp3"), "x").error(), "No such file or directory (os error 2)");
}
