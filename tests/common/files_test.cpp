#include "common/data_folder.hpp"
#include "common/files.hpp"
#include "read_only_mount.hpp"
#include "write_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vz::files;

namespace {
fs::path fresh_dir(const char* under = "/tmp") {
  std::string templ = std::string(under) + "/vz-files-XXXXXX";
  return fs::path(mkdtemp(templ.data()));
}
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
// A folder in memory where there is one: thousands of writes there do not wait on a disk's flushes.
fs::path fresh_memory_dir() { return fresh_dir(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"); }
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
// The writers as they work on a file system without unnamed files, for as long as it is held.
struct NamedTemporaries {
  NamedTemporaries() { prefer_named_temporaries(true); }
  ~NamedTemporaries() { prefer_named_temporaries(false); }
  NamedTemporaries(const NamedTemporaries&) = delete;
  NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};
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
  const NamedTemporaries named;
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

// While a write is open its data has no name in the folder, where the file system allows: a writer
// that dies leaves nothing. Elsewhere it is a named temporary file; both end the same.
TEST(Files, AWriteInProgressHasNoNameWhereTheFileSystemAllows) {
  for (const bool named : {false, true}) {
    prefer_named_temporaries(named);
    const auto dir = fresh_dir();
    ASSERT_TRUE(atomic_write(dir / "old.json", "old"));
    struct Case {
      const char* target;
      AtomicOptions options;
    };
    for (const Case& c : {Case{"new.wxk", {}}, Case{"old.json", {.private_mode = true}},
                          Case{"key.json", {.private_mode = true, .keep_existing = true}},
                          Case{"list.json", {.private_mode = true, .temporary_name = "list.json.tmp"}}}) {
      const size_t before = entries(dir);
      {
        auto dropped = AtomicWriter::create(dir / c.target, c.options).value();
        ASSERT_TRUE(dropped.write("never committed"));
        EXPECT_EQ(entries(dir), before + (named ? 1 : 0)) << c.target << (named ? " (named)" : "");
      }
      // A temporary file of a fixed name that had its name from the start stays, for its next writer.
      const bool stays = named && !c.options.temporary_name.empty();
      EXPECT_EQ(entries(dir), before + (stays ? 1 : 0)) << c.target << (named ? " (named)" : "");
      auto writer = AtomicWriter::create(dir / c.target, c.options).value();
      ASSERT_TRUE(writer.write("par"));
      ASSERT_TRUE(writer.write_at(0, "w"));
      ASSERT_TRUE(writer.write("t two"));
      ASSERT_TRUE(writer.commit()) << c.target;
      EXPECT_EQ(read_regular_file(dir / c.target, 64).value_or("?"), "wart two") << c.target;
      struct stat st{};
      ASSERT_EQ(::stat((dir / c.target).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.options.private_mode ? 0600u : 0666u & ~current_umask()) << c.target;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"key.json", "list.json", "new.wxk", "old.json"})) << named;
    fs::remove_all(dir);
  }
  prefer_named_temporaries(false);
}

// Writers of one folder, several per target and many targets at once, never undo each other.
TEST(Files, WritersOfOneFolderAtOnceAllCommit) {
  const auto dir = fresh_memory_dir();
  constexpr int kThreads = 12;  // the last four share one target
  constexpr int kRounds = 400;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const auto target = dir / (t < 8 ? "item" + std::to_string(t) + ".wxk" : std::string("shared.json"));
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        const std::string text = std::to_string(t) + ":" + std::to_string(round);
        auto writer = AtomicWriter::create(target);
        auto done = writer ? writer->write(text) : std::expected<void, std::string>(std::unexpected(writer.error()));
        if (done) done = writer->commit();
        if (!done) failures[t] = "round " + std::to_string(round) + ": " + done.error();
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "writer " << t;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"item0.wxk", "item1.wxk", "item2.wxk", "item3.wxk", "item4.wxk",
                                             "item5.wxk", "item6.wxk", "item7.wxk", "shared.json"}));
  EXPECT_EQ(read_regular_file(dir / "item5.wxk", 64).value_or("?"), "5:" + std::to_string(kRounds - 1));
  fs::remove_all(dir);
}

// Whatever holds a temporary file's name before a write, the write succeeds and nothing the name
// led to is opened, emptied or left half-made; what is not a writer's file stays.
TEST(Files, WhatHoldsATemporaryNameNeverBlocksOrLeaksIntoAWrite) {
  const NamedTemporaries named;
  const auto read = [](const fs::path& p) { return read_regular_file(p, 1 << 20).value_or("<none>"); };
  // The name a writer of `target` takes first, learnt from a writer that then commits.
  const auto first_slot = [](const fs::path& target) {
    auto writer = AtomicWriter::create(target).value();
    fs::path name;
    for (const auto& e : fs::directory_iterator(target.parent_path()))
      if (e.path().extension() == ".vztmp") name = e.path();
    EXPECT_TRUE(writer.commit());
    return name;
  };
  struct Case {
    const char* what;
    bool fixed;  // the registry's fixed name rather than a writer's own
    std::function<void(const fs::path& name, const fs::path& outside)> plant;
    bool stays;  // what was planted is still there after the write
  };
  const Case cases[] = {
      {"a stale file of a dead writer", false, [](auto& n, auto&) { ASSERT_TRUE(vz::testing::write_file(n, "half")); }, false},
      {"a hard link to a file elsewhere", false, [](auto& n, auto& o) { fs::create_hard_link(o, n); }, false},
      {"a symbolic link", false, [](auto& n, auto& o) { fs::create_symlink(o, n); }, true},
      {"a FIFO", false, [](auto& n, auto&) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, true},
      {"a folder", false, [](auto& n, auto&) { fs::create_directory(n); }, true},
      {"a file left by a failed save", true, [](auto& n, auto&) { ASSERT_TRUE(vz::testing::write_file(n, "old")); }, false},
      {"a hard link to a file elsewhere", true, [](auto& n, auto& o) { fs::create_hard_link(o, n); }, false},
      {"a symbolic link", true, [](auto& n, auto& o) { fs::create_symlink(o, n); }, false},
      {"a FIFO", true, [](auto& n, auto&) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, false},
  };
  for (const Case& c : cases) {
    const auto dir = fresh_dir();
    const auto outside = dir / "outside";
    fs::create_directory(outside);
    const auto other = outside / "precious";
    ASSERT_TRUE(vz::testing::write_file(other, "precious"));
    const auto folder = dir / "data";
    fs::create_directory(folder);
    const auto target = folder / "state.json";
    const AtomicOptions options{.private_mode = true, .temporary_name = c.fixed ? "state.json.tmp" : ""};
    const fs::path name = c.fixed ? folder / "state.json.tmp" : first_slot(target);
    ASSERT_FALSE(name.empty()) << c.what << ": no temporary file seen";
    c.plant(name, other);
    const auto written = atomic_write(target, "new", options);
    ASSERT_TRUE(written) << c.what << (c.fixed ? " (fixed)" : "") << ": " << written.error();
    EXPECT_EQ(read(target), "new") << c.what;
    EXPECT_EQ(read(other), "precious") << c.what;
    EXPECT_EQ(fs::exists(fs::symlink_status(name)), c.stays) << c.what << (c.fixed ? " (fixed)" : "");
    EXPECT_EQ(entries(folder), c.stays ? 2u : 1u) << c.what << (c.fixed ? " (fixed)" : "");
    fs::remove_all(dir);
  }
  // A folder at the fixed name fails the write and is kept, as is the old file.
  const auto dir = fresh_dir();
  ASSERT_TRUE(atomic_write(dir / "state.json", "old"));
  fs::create_directories(dir / "state.json.tmp" / "inner");
  EXPECT_EQ(atomic_write(dir / "state.json", "new", {.temporary_name = "state.json.tmp"}).error(), os_error_text(EISDIR));
  EXPECT_EQ(read(dir / "state.json"), "old");
  fs::remove_all(dir);
}

// An output the user chose that is a link is written at the link's end, atomically there, and the
// link stays; a per-user state file replaces a link itself.
TEST(Files, AnOutputThatIsALinkIsWrittenThroughToItsTarget) {
  const auto dir = fresh_dir();
  const auto drive = dir / "drive";
  const auto home = dir / "home";
  fs::create_directories(drive);
  fs::create_directories(home);
  const auto read = [](const fs::path& p) { return read_regular_file(p, 1 << 20).value_or("<none>"); };
  ASSERT_TRUE(vz::testing::write_file(drive / "wallet.zovezada", "old backup"));
  fs::create_symlink("../drive/wallet.zovezada", home / "hop");  // relative, from the link's folder
  fs::create_symlink(home / "hop", home / "wallet.zovezada");
  ASSERT_TRUE(atomic_write(home / "wallet.zovezada", "new backup", {.private_mode = true, .follow_link = true}));
  EXPECT_TRUE(fs::is_symlink(home / "wallet.zovezada"));
  EXPECT_EQ(read(drive / "wallet.zovezada"), "new backup");
  EXPECT_EQ(entries(drive), 1u);
  EXPECT_EQ(entries(home), 2u);
  // A link to nothing yet: the file is made where it points.
  fs::create_symlink(drive / "clip.wav", home / "clip.wav");
  auto writer = AtomicWriter::create(home / "clip.wav", {.follow_link = true});
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write("RIFF"));
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(read(drive / "clip.wav"), "RIFF");
  // A loop of links fails with the system's text, writing nothing.
  fs::create_symlink(home / "b", home / "a");
  fs::create_symlink(home / "a", home / "b");
  EXPECT_EQ(atomic_write(home / "a", "x", {.follow_link = true}).error(), os_error_text(ELOOP));
  // Without the option the link itself is replaced.
  ASSERT_TRUE(atomic_write(home / "wallet.zovezada", "state"));
  EXPECT_FALSE(fs::is_symlink(home / "wallet.zovezada"));
  EXPECT_EQ(read(drive / "wallet.zovezada"), "new backup");
  fs::remove_all(dir);
}

// A folder on a read-only medium is used as it is: asking for it succeeds with a warning naming it,
// reading works, and a write fails with the system's text.
TEST(Files, AFolderWhoseModeCannotBeSetIsUsedAsItIs) {
  const auto home = fresh_dir();
  const auto data = DataFolder::under(home).path();
  fs::create_directories(data);
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  ASSERT_TRUE(vz::testing::write_file(data / "session.json", "kept"));
  const auto answer = vz::testing::on_read_only_mount(home, [&]() -> std::string {
    std::string kept, seen;
    auto made = DataFolder::under(home).ensure(&kept);
    if (!made) return "ensure failed: " + made.error();
    if (kept != data.string() + ": " + os_error_text(EROFS)) seen += "warning was \"" + kept + "\"; ";
    if (read_regular_file(data / "session.json", 64).value_or("") != "kept") seen += "the file cannot be read; ";
    auto written = atomic_write(data / "session.json", "new", {.private_mode = true});
    if (written || written.error() != os_error_text(EROFS))
      seen += "the write answered \"" + (written ? std::string("success") : written.error()) + "\"; ";
    if (auto again = ensure_dir(data / "new", true); again || again.error() != os_error_text(EROFS))
      seen += "a new folder answered \"" + (again ? std::string("success") : again.error()) + "\"; ";
    return seen;
  });
  if (!answer) GTEST_SKIP() << "no read-only mount can be made here";
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(read_regular_file(data / "session.json", 64).value_or(""), "kept");
  fs::remove_all(home);
}

// A private folder is only ever tightened: group and other lose their bits, and the owner's bits
// stay as they were, so a folder the user made read-only stays read-only.
TEST(Files, EnsureDirMakesPrivateFoldersAndNeverWidensThem) {
  const auto dir = fresh_dir();
  ASSERT_TRUE(ensure_dir(dir / "a" / "b", true));
  struct stat st{};
  ASSERT_EQ(stat((dir / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::pair<mode_t, mode_t> modes[] = {
      {0755, 0700}, {0777, 0700}, {0700, 0700}, {0500, 0500}, {0555, 0500}, {0570, 0500}, {0300, 0300}, {0400, 0400},
  };
  for (const auto& [before, after] : modes) {
    ASSERT_EQ(chmod((dir / "a").c_str(), before), 0);
    ASSERT_TRUE(ensure_dir(dir / "a", true));
    ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
  }
  ASSERT_EQ(chmod((dir / "a").c_str(), 0700), 0);
  fs::remove_all(dir);
}

// Every part of the program finds its files in this one folder, and whichever asks first or
// later leaves it private, even where another program loosened it.
TEST(Files, DataFolderIsOneFolderUnderHomeKeptPrivate) {
  // Without a home folder the session's path answers its own text, every other user the other.
  for (const DataFolder& homeless : {DataFolder(), DataFolder::under("")}) {
    EXPECT_EQ(homeless.ensure().error(), "no home directory");
    EXPECT_EQ(homeless.ensure_for_session().error(), "home dir unknown");
  }
  const auto home = fresh_dir();
  const DataFolder folder = DataFolder::under(home);
  const auto made = folder.ensure();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, home / ".vevozodid");
  EXPECT_EQ(folder.path(), *made);
  ASSERT_EQ(chmod(made->c_str(), 0755), 0);
  ASSERT_TRUE(folder.ensure_for_session());
  struct stat st{};
  ASSERT_EQ(stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(home);
}
