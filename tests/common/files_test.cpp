#include "common/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vz::files;

namespace {
fs::path fresh_dir() {
  char templ[] = "/tmp/vz-files-XXXXXX";
  return fs::path(mkdtemp(templ));
}
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
}  // namespace

TEST(Files, ReadAndWriteReportTheSystemText) {
  const auto dir = fresh_dir();
  ASSERT_TRUE(write_file(dir / "a", "hello"));
  EXPECT_EQ(read_file(dir / "a").value(), "hello");
  const auto missing = read_file(dir / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  fs::remove_all(dir);
}

TEST(Files, AtomicWriteReplacesWholeOrNothing) {
  const auto dir = fresh_dir();
  const auto target = dir / "state.json";
  ASSERT_TRUE(atomic_write(target, "old"));
  ASSERT_TRUE(atomic_write(target, "new", {.private_mode = true}));
  EXPECT_EQ(read_file(target).value(), "new");
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir), 1u);  // no temporary file left

  // A folder that refuses new files: the write fails and the old content stays.
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);
    EXPECT_FALSE(atomic_write(target, "lost"));
    chmod(dir.c_str(), 0700);
  }
  // The target is a folder: the rename fails, the temporary file is cleaned up.
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "sub" / "inner");
  ASSERT_TRUE(write_file(dir / "sub" / "inner" / "keep", "x"));
  const auto r = atomic_write(dir / "sub" / "inner", "data");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error"), std::string::npos);
  EXPECT_EQ(entries(dir / "sub"), 1u);
  EXPECT_EQ(read_file(target).value(), "new");
  fs::remove_all(dir);
}

TEST(Files, EnsureDirMakesPrivateFolders) {
  const auto dir = fresh_dir();
  ASSERT_TRUE(ensure_dir(dir / "a" / "b", true));
  struct stat st{};
  ASSERT_EQ(stat((dir / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(dir);
}
