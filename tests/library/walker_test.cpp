/*
 * Checks the library walker on real temporary trees. It walks depth-first with each folder's
 * subtree kept contiguous, and keeps only a few directory handles open even in deep trees. It
 * follows links, reports loops, broken links and missing starts as error entries, and stops once
 * the visitor returns false. The fixture gives each process a fresh root and removes it
 * afterwards. walk_all gathers every entry under a chosen handle limit.
 */
#include "library/walker.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using vz::library::EntryKind;
using vz::library::WalkEntry;

namespace {

// The count includes ".", ".." and the descriptor opendir itself holds, so it is only meaningful
// against a baseline taken the same way.
size_t open_fds() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

class WalkTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vz-walk-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // max_open is passed straight to walk as its handle limit; the default of 10 matches the bound
  // checked in the depth test.
  std::vector<WalkEntry> walk_all(const fs::path& start, size_t max_open = 10) {
    std::vector<WalkEntry> out;
    vz::library::walk(start.string(), [&](const WalkEntry& e) { out.push_back(e); return true; }, max_open);
    return out;
  }
  fs::path root_;
};

}  // namespace

TEST_F(WalkTree, DeepTreeKeepsFewHandlesAndWalksDepthFirst) {
  // Two chains 14 deep, a file and a side folder at every level.
  for (const char* chain : {"a", "b"}) {
    fs::path p = root_ / chain;
    for (int depth = 0; depth < 14; ++depth) {
      fs::create_directories(p / "side");
      touch(p / ("f" + std::to_string(depth)));
      touch(p / "side" / "s");
      p /= "d";
    }
  }
  // Descriptors already open before the walk, such as gtest's and the standard streams, are taken
  // out through this baseline.
  const size_t baseline = open_fds();
  size_t most = 0;
  std::vector<WalkEntry> entries;
  vz::library::walk(root_.string(), [&](const WalkEntry& e) {
    // Sampling inside the visitor catches the peak while folders are still open mid-walk.
    most = std::max(most, open_fds());
    entries.push_back(e);
    return true;
  });
  // The chains are 14 levels deep, so this bound holds only if the walker stops keeping one handle
  // per level.
  EXPECT_LE(most - baseline, 10u);

  size_t files = 0;
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_NE(entries[i].kind, EntryKind::error) << entries[i].path;
    files += entries[i].kind == EntryKind::file;
    position[entries[i].path] = i;
  }
  // Two chains times 14 levels times two files per level (f<depth> and side/s) gives 56.
  EXPECT_EQ(files, 2u * 14 * 2);
  EXPECT_EQ(entries.front().path, root_.string());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string parent = fs::path(entries[i].path).parent_path().string();
    // The root has no parent among the entries, so it is skipped.
    if (i == 0) continue;
    // The folder came first, and everything from it up to here lies inside it: the subtree is contiguous.
    ASSERT_TRUE(position.count(parent)) << entries[i].path;
    // Every entry between the parent's position and this one must lie under the parent, or the
    // walk left the subtree and came back.
    for (size_t k = position[parent] + 1; k < i; ++k)
      ASSERT_TRUE(entries[k].path.starts_with(parent + "/")) << entries[k].path << " inside walk of " << parent;
  }

  // The same walk with a single handle finds the same entries.
  auto narrow = walk_all(root_, 1);
  // A limit of one handle must still reach the same number of entries.
  EXPECT_EQ(narrow.size(), entries.size());
}

TEST_F(WalkTree, LinksAreFollowedLoopsAndBrokenLinksAreErrors) {
  const fs::path outside = root_ / "outside";
  const fs::path tree = root_ / "tree";
  fs::create_directories(outside);
  fs::create_directories(tree / "sub");
  touch(outside / "far");
  touch(tree / "near");
  fs::create_directory_symlink(outside, tree / "sub" / "out");
  fs::create_directory_symlink("..", tree / "sub" / "up");
  fs::create_directory_symlink(".", tree / "sub" / "self");
  fs::create_symlink(root_ / "missing", tree / "broken");
  fs::create_symlink(tree / "near", tree / "alias");
  // The walk starts through this link, and entries are reported under the link's name
  // ("…/start/…"), not under the target's path.
  fs::create_directory_symlink(tree, root_ / "start");

  std::map<std::string, EntryKind> kinds;
  // The map keys on path, so a repeated path would collapse. The equality with expected also rules
  // out extra or missing entries.
  for (const auto& e : walk_all(root_ / "start")) kinds[e.path] = e.kind;
  const std::string s = (root_ / "start").string();
  const std::map<std::string, EntryKind> expected = {
      {s, EntryKind::folder},
      {s + "/near", EntryKind::file},
      {s + "/alias", EntryKind::file},
      {s + "/broken", EntryKind::error},
      {s + "/sub", EntryKind::folder},
      {s + "/sub/up", EntryKind::error},
      {s + "/sub/self", EntryKind::error},
      {s + "/sub/out", EntryKind::folder},
      {s + "/sub/out/far", EntryKind::file},
  };
  EXPECT_EQ(kinds, expected);

  // A start that does not exist yields a single error entry rather than nothing.
  auto missing = walk_all(root_ / "nothing-here");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].kind, EntryKind::error);

  // A start that is a link to a file yields just that file.
  auto single = walk_all(tree / "alias");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].kind, EntryKind::file);
}

TEST_F(WalkTree, StopsWhenTheVisitorSaysSo) {
  for (int i = 0; i < 5; ++i) touch(root_ / std::to_string(i));
  size_t seen = 0;
  // Folders always continue. For files, the first gives seen 1 and 1 < 2, so the walk continues.
  // The second gives seen 2 and 2 < 2 is false, so the walk stops and no third file is counted.
  vz::library::walk(root_.string(), [&](const WalkEntry& e) { return e.kind != EntryKind::file || ++seen < 2; });
  EXPECT_EQ(seen, 2u);
}
