#include "common/data_folder.hpp"
#include "common/files.hpp"
#include "write_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
  ASSERT_TRUE(vz::testing::write_file(dir / "a", "hello"));
  EXPECT_EQ(read_regular_file(dir / "a", size_t{1} << 32).value(), "hello");
  const auto missing = read_regular_file(dir / "none", size_t{1} << 32);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  fs::remove_all(dir);
}

TEST(Files, AtomicWriteReplacesWholeOrNothing) {
  const auto dir = fresh_dir();
  const auto target = dir / "state.json";
  ASSERT_TRUE(atomic_write(target, "old"));
  ASSERT_TRUE(atomic_write(target, "new", {.private_mode = true}));
  EXPECT_EQ(read_regular_file(target, size_t{1} << 32).value(), "new");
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
  ASSERT_TRUE(vz::testing::write_file(dir / "sub" / "inner" / "keep", "x"));
  const auto r = atomic_write(dir / "sub" / "inner", "data");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error"), std::string::npos);
  EXPECT_EQ(entries(dir / "sub"), 1u);
  EXPECT_EQ(read_regular_file(target, size_t{1} << 32).value(), "new");
  fs::remove_all(dir);
}

// A key file is never replaced; a registry's temporary file has a fixed name and stays when its
// rename fails, and is private again when the next write reuses it.
TEST(Files, AtomicWriteKeepsAnExistingFileOrItsFixedTemporaryFileWhenAsked) {
  const auto dir = fresh_dir();
  const auto read = [](const fs::path& p) { return read_regular_file(p, size_t{1} << 32).value_or("<none>"); };
  const auto key = dir / "key";
  ASSERT_TRUE(atomic_write(key, "first", {.private_mode = true, .keep_existing = true}));
  const auto again = atomic_write(key, "second", {.private_mode = true, .keep_existing = true});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), os_error_text(EEXIST));
  EXPECT_EQ(read(key), "first");
  EXPECT_EQ(entries(dir), 1u);

  const auto target = dir / "list.json";
  const auto temporary = dir / "list.json.tmp";
  const AtomicOptions fixed{.private_mode = true, .temporary_name = "list.json.tmp"};
  fs::create_directories(target / "inner");  // a folder that is not empty: the rename fails
  ASSERT_FALSE(atomic_write(target, "new", fixed));
  EXPECT_EQ(read(temporary), "new");
  ::chmod(temporary.c_str(), 0644);
  fs::remove_all(target);
  ASSERT_TRUE(atomic_write(target, "newer", fixed));
  EXPECT_EQ(read(target), "newer");
  EXPECT_FALSE(fs::exists(temporary));
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

TEST(Files, UserFilesAreReadOnlyWhenRegularAndSmallEnough) {
  const auto dir = fresh_dir();
  ASSERT_TRUE(vz::testing::write_file(dir / "song.lrc", "[00:01.00]a"));
  EXPECT_EQ(read_regular_file(dir / "song.lrc", 64).value(), "[00:01.00]a");
  EXPECT_EQ(read_regular_file(dir / "song.lrc", 5).error(), "file is larger than 5 bytes");
  EXPECT_EQ(read_regular_file(dir / "none.lrc", 64).error(), "No such file or directory (os error 2)");

  // Each of these would block or never end for a plain read; all answer at once.
  ASSERT_EQ(mkfifo((dir / "fifo.lrc").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.lrc");
  fs::create_directory(dir / "folder.lrc");
  for (const char* name : {"fifo.lrc", "zero.lrc", "folder.lrc"}) {
    EXPECT_EQ(read_regular_file(dir / name, 1 << 20).error(), kNotRegularFile) << name;
    EXPECT_EQ(open_regular_file(dir / name).error(), kNotRegularFile) << name;
  }
  fs::remove_all(dir);
}

TEST(Files, AtomicWriteTakesLongNamesAndClearsWhatAKilledWriterLeft) {
  const auto dir = fresh_dir();
  const auto target = dir / (std::string(246, 'n') + ".lrc");  // 250 bytes, under the 255 limit
  ASSERT_TRUE(atomic_write(target, "long")) << "a legal name must save";
  EXPECT_EQ(read_regular_file(target, size_t{1} << 32).value(), "long");

  // A writer killed in the middle of its writes leaves a temporary file behind.
  const auto busy = dir / "busy.json";
  const std::string payload(32 << 20, 'x');
  const pid_t child = fork();
  if (child == 0) {
    for (;;) (void)atomic_write(busy, payload);
  }
  const auto leftovers = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".vztmp";
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (leftovers() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_GT(leftovers(), 0u) << "the writer never got as far as its temporary file";

  ASSERT_TRUE(atomic_write(busy, "after"));
  EXPECT_EQ(read_regular_file(busy, size_t{1} << 32).value(), "after");
  EXPECT_EQ(leftovers(), 0u);
  fs::remove_all(dir);
}

// A killed conversion leaves its temporary file; the next write into the folder clears it, whatever
// it writes, and leaves what a live writer holds and files that are not temporaries of ours.
TEST(Files, AtomicWriteClearsEveryStaleTemporaryInItsFolder) {
  const auto dir = fresh_dir();
  const auto stale = dir / ".0123abcd.0123456789ab.vztmp";  // its writer died: nothing holds it
  const auto live = dir / ".89abcdef.ba9876543210.vztmp";
  ASSERT_TRUE(vz::testing::write_file(stale, "half a track"));
  ASSERT_TRUE(vz::testing::write_file(live, "being written"));
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::vector<std::string> others = {"song.vztmp", ".0123abcd.vztmp", ".0123abcg.0123456789ab.vztmp"};
  for (const auto& name : others) ASSERT_TRUE(vz::testing::write_file(dir / name, "keep"));

  ASSERT_TRUE(atomic_write(dir / "clip.wav", "RIFF"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  for (const auto& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
  ::close(held);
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

// Every part of the program finds its files in this one folder, and whichever asks first or
// later leaves it private, even where another program loosened it.
TEST(Files, DataFolderIsOneFolderUnderHomeKeptPrivate) {
  EXPECT_EQ(ensure_data_folder("").error(), "no home directory");
  const auto home = fresh_dir();
  const auto made = ensure_data_folder(home);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, home / ".vevozodid");
  EXPECT_EQ(data_folder(home), *made);
  ASSERT_EQ(chmod(made->c_str(), 0755), 0);
  ASSERT_TRUE(ensure_data_folder(home));
  struct stat st{};
  ASSERT_EQ(stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(home);
}
