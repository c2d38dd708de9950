#include "library/scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../common/bounded.hpp"
#include "../common/child_check.hpp"
#include "../common/log_capture.hpp"

#include "common/log.hpp"
#include "library/walker.hpp"

namespace fs = std::filesystem;
using namespace vz::library;

namespace {

fs::path fixture(const std::string& name) { return fs::path(VEVOZODID_SOURCE_DIR) / "tests/fixtures/library" / name; }

class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vz-scan-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_);
  }
  void copy(const std::string& name, const fs::path& to) { fs::copy_file(fixture(name), to); }
  void touch(const fs::path& p) { std::ofstream(p) << ""; }
  fs::path root_;
};

std::string scan_text(const fs::path& folder) { return vz::to_compact(vz::Json(scan_folder(folder.string()))); }

// Counts the scan's warning lines while `run` runs.
template <class F>
size_t warnings_during(F run) {
  vz::testing::LogCapture capture("warn");
  run();
  vz::log::target(vz::log::kLibrary)->flush();
  const std::string text = capture.text();
  const std::string line = "zururezev_uzezud::library: library scan hit MAX_FILES (5000); truncating";
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  if (n > 0) {
    EXPECT_NE(text.find("warn"), std::string::npos) << text;
  }
  return n;
}

}  // namespace

TEST_F(ScanTree, ListsAudioByExtensionWithTagsAndFallbacksSorted) {
  const fs::path tree = root_ / "tree";
  const fs::path outside = root_ / "outside";
  fs::create_directories(tree / "album.mp3");
  fs::create_directories(tree / "sub");
  fs::create_directories(outside);
  copy("no_tags.mp3", tree / "Song.MP3");
  copy("vorbis.flac", tree / "song.Flac");  // empty title: the stem; artist of spaces kept
  copy("sealed.wxk", tree / "a.WXK");
  copy("vorbis.ogg", tree / "album.mp3" / "inner.ogg");
  copy("atoms.m4a", outside / "far.m4a");
  for (const char* other : {"notes.txt", "cover.jpg", "README", "sub/.mp3", "sub/trailing."}) touch(tree / other);
  // A name that is not UTF-8: the tags are read through the name itself, the answer's path is text.
  copy("id3v2_and_v1.mp3", tree / "sub" / "bad\xff.mp3");
  fs::create_directory_symlink(outside, tree / "sub" / "outside");
  fs::create_directory_symlink("..", tree / "sub" / "loop");
  fs::create_symlink(root_ / "gone.mp3", tree / "sub" / "broken.mp3");
  fs::create_directory_symlink(tree, root_ / "start");

  const std::string s = (root_ / "start").string();
  const std::string expected =
      R"([{"path":")" + s + R"(/song.Flac","title":"song","artist":"   ","album":"Flac album","duration_seconds":1.0},)"
      R"({"path":")" + s + "/sub/bad\xEF\xBF\xBD.mp3" + R"(","title":"Title v2","artist":"Artist v2","album":"Album v2","duration_seconds":1.152},)"
      R"({"path":")" + s + R"(/sub/outside/far.m4a","title":"Mp4 title","artist":"Mp4 artist","album":"Mp4 album","duration_seconds":1.1280000000000001},)"
      R"({"path":")" + s + R"(/album.mp3/inner.ogg","title":"inner","artist":"Ogg artist","album":"","duration_seconds":1.0},)"
      R"({"path":")" + s + R"(/a.WXK","title":"a","artist":"Unknown artist","album":"","duration_seconds":0.0},)"
      R"({"path":")" + s + R"(/Song.MP3","title":"Song","artist":"Unknown artist","album":"","duration_seconds":1.152}])";
  EXPECT_EQ(scan_text(root_ / "start"), expected);

  EXPECT_EQ(scan_text(root_ / "missing"), "[]");
  EXPECT_EQ(scan_text(tree / "Song.MP3"),
            R"([{"path":")" + (tree / "Song.MP3").string() +
                R"(","title":"Song","artist":"Unknown artist","album":"","duration_seconds":1.152}])");
}

TEST_F(ScanTree, UnreadableFoldersAreSkipped) {
  fs::create_directories(root_ / "locked");
  touch(root_ / "ok.mp3");
  touch(root_ / "locked" / "hidden.mp3");
  fs::permissions(root_ / "locked", fs::perms::none);
  const std::string expected = R"([{"path":")" + (root_ / "ok.mp3").string() +
                               R"(","title":"ok","artist":"Unknown artist","album":"","duration_seconds":0.0}])";
  if (::geteuid() != 0) {
    EXPECT_EQ(scan_text(root_), expected);
    return;
  }
  // Permission bits do not stop root: scan as the unprivileged "nobody" in a child process.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root_ / "ok.mp3", fs::perms::owner_all | fs::perms::others_read);
  for (fs::path p = root_.parent_path(); p != p.root_path(); p = p.parent_path())
    ASSERT_TRUE((fs::status(p).permissions() & fs::perms::others_exec) != fs::perms::none) << p;
  const auto answer = vz::testing::in_child([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                                            [&] { return scan_text(root_); });
  ASSERT_TRUE(answer) << "the child could not become nobody";
  EXPECT_EQ(*answer, expected);
}

// A large file without audio (two gibibytes of zeros, sparse) is listed with the fallbacks as
// soon as any other file: its tags are not searched for through all of it.
TEST_F(ScanTree, ALargeFileWithoutAudioIsListedAtOnce) {
  const char* junk[] = {"junk1.mp3", "junk2.flac", "junk3.ogg"};
  for (const char* name : junk) {
    std::ofstream(root_ / name).flush();
    fs::resize_file(root_ / name, std::uintmax_t{2} << 30);
  }
  copy("no_tags.mp3", root_ / "real.mp3");
  auto answer = std::make_shared<std::string>();
  ASSERT_TRUE(vz::testing::ends_within(std::chrono::seconds(30), [answer, root = root_] { *answer = scan_text(root); }))
      << "the scan was still running after 30 s";
  std::string expected = "[";
  for (const char* name : junk)
    expected += R"({"path":")" + (root_ / name).string() + R"(","title":")" + fs::path(name).stem().string() +
                R"(","artist":"Unknown artist","album":"","duration_seconds":0.0},)";
  expected += R"({"path":")" + (root_ / "real.mp3").string() +
              R"(","title":"real","artist":"Unknown artist","album":"","duration_seconds":1.152}])";
  EXPECT_EQ(*answer, expected);
}

TEST_F(ScanTree, StopsAtMaxFilesWithOneWarning) {
  for (size_t i = 0; i < kMaxFiles; ++i) touch(root_ / ("t" + std::to_string(i) + ".mp3"));
  std::vector<LibraryTrack> tracks;
  EXPECT_EQ(warnings_during([&] { tracks = scan_folder(root_.string()); }), 0u);
  EXPECT_EQ(tracks.size(), kMaxFiles);

  // One more regular file of any kind: the warning comes when it is met after the 5000th track.
  touch(root_ / "notes.txt");
  size_t regular_seen = 0, txt_position = 0;
  walk(root_.string(), [&](const WalkEntry& e) {
    if (e.kind == EntryKind::file && ++regular_seen && e.path.ends_with("notes.txt")) txt_position = regular_seen;
    return true;
  });
  EXPECT_EQ(warnings_during([&] { tracks = scan_folder(root_.string()); }), txt_position == kMaxFiles + 1 ? 1u : 0u);
  EXPECT_EQ(tracks.size(), kMaxFiles);

  // An audio file always counts: 5001 of them give 5000 tracks and exactly one warning.
  fs::remove(root_ / "notes.txt");
  touch(root_ / "extra.flac");
  EXPECT_EQ(warnings_during([&] { tracks = scan_folder(root_.string()); }), 1u);
  EXPECT_EQ(tracks.size(), kMaxFiles);
}

TEST_F(ScanTree, ReadersInParallelAnswerWhatOneReaderDoes) {
  // Whole groups of tracks with equal keys (copies of one tagged file, and untagged files of one
  // name in several folders), mixed with files that read slower or fail, so that reads finish
  // out of walk order.
  const char* kinds[] = {"id3v2_and_v1.mp3", "atoms.m4a", "vorbis.flac", "not_audio.mp3", "vorbis.ogg", "sealed.wxk"};
  for (size_t i = 0; i < 240; ++i) {
    const fs::path folder = root_ / ("d" + std::to_string(i % 7)) / ("e" + std::to_string(i % 3));
    fs::create_directories(folder);
    const std::string kind = kinds[i % std::size(kinds)];
    const std::string name = kind == "vorbis.flac" ? "same.flac" : std::to_string(i) + "-" + kind;
    if (!fs::exists(folder / name)) copy(kind, folder / name);
  }
  std::vector<std::string> walked;
  walk(root_.string(), [&](const WalkEntry& e) {
    if (e.kind == EntryKind::file) walked.push_back(e.path);
    return true;
  });
  const auto walk_position = [&](const std::string& path) {
    return std::ranges::find(walked, path) - walked.begin();
  };

  const auto sequential = scan_folder_using(root_.string(), 1);
  ASSERT_EQ(sequential.size(), walked.size());
  const std::string expected = vz::to_compact(vz::Json(sequential));
  for (const size_t readers : {2, 8, 32}) {
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(vz::to_compact(vz::Json(scan_folder_using(root_.string(), readers))), expected) << readers;
    }
  }
  EXPECT_EQ(scan_text(root_), expected);

  // Equal keys keep the walk's order.
  size_t ties = 0;
  for (size_t i = 1; i < sequential.size(); ++i) {
    const auto& a = sequential[i - 1];
    const auto& b = sequential[i];
    if (library_sort_key(a) != library_sort_key(b)) continue;
    ++ties;
    EXPECT_LT(walk_position(a.path), walk_position(b.path)) << a.path << " before " << b.path;
  }
  EXPECT_GT(ties, 50u);
}

TEST(LibraryTracks, SortByLowerCasedKeysStably) {
  const auto t = [](std::string artist, std::string album, std::string title, std::string path) {
    return LibraryTrack{std::move(path), std::move(title), std::move(artist), std::move(album), 0};
  };
  // Paths name the expected place of ties in walk order, which runs against their own order.
  std::vector<LibraryTrack> tracks = {
      t("beta", "A", "x", "1"),  t("Alpha", "A", "x", "8"), t("zed", "", "", "3"),  t("alpha", "A", "x", "4"),
      t("émile", "", "", "5"),   t("ab", "", "", "6"),      t("abc", "", "", "7"),  t("ALPHA", "a", "X", "2"),
      t("alpha", "A", "w", "9"), t("alpha", "", "y", "10"), t("Émile", "", "", "0"),
  };
  sort_library_tracks(tracks);
  std::string order;
  for (const auto& x : tracks) order += x.path + " ";
  // Equal keys (Alpha/alpha/ALPHA with album a and title x; émile/Émile, equal only when lower-cased
  // beyond ASCII) keep their order; É sorts after z by byte; a prefix comes first.
  EXPECT_EQ(order, "6 7 10 9 8 4 2 1 3 5 0 ");
}

TEST(LibraryTracks, StemsAndJson) {
  struct Case { const char* path; const char* stem; };
  const Case cases[] = {
      {"/m/Song.MP3", "Song"}, {"/m/a.b.flac", "a.b"},   {"/m/x.Wxk", "x"},           {"/m/x.opus", "x"},
      {"/m/.mp3", ".mp3"},     {"/m/README", "README"}, {"/m/trail.", "trail"},      {"/m/caf\xe9.mp3", "Unknown"},
      {"/m/ok.mp\xe9", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_from_file_stem(c.path), c.stem) << c.path;
  EXPECT_EQ(vz::to_compact(vz::Json(LibraryTrack{"/p", "t", "a", "", std::nan("")})),
            R"({"path":"/p","title":"t","artist":"a","album":"","duration_seconds":null})");
}
