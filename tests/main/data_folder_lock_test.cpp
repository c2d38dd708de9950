/*
 * Checks lock_data_folder across two processes. A forked child takes the lock on a fresh temporary
 * folder and reports through the ready pipe, then holds it until it reads from the release pipe.
 * Meanwhile the parent must find the folder in use. Once the child has exited the parent can take
 * the lock itself. A folder that does not exist is reported as unguarded, with the system error
 * text.
 */
#include "main/data_folder_lock.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace vz::app {
namespace {

using Outcome = DataFolderLock::Outcome;

// Another process holding the folder keeps this one out until it ends; a missing folder guards
// nothing and stops nothing.
TEST(DataFolderLock, OneProcessHoldsTheFolderUntilItEnds) {
  std::string made = (std::filesystem::temp_directory_path() / "vz-lock-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const std::filesystem::path folder = made;
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child only reports whether it got the lock. It keeps the lock until the release byte
    // arrives, and _exit ends it without running the parent's test teardown.
    const char held = lock_data_folder(folder).outcome == Outcome::held ? 'y' : 'n';
    char go;
    if (::write(ready[1], &held, 1) != 1 || ::read(release[0], &go, 1) != 1) _exit(2);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  const DataFolderLock refused = lock_data_folder(folder);
  EXPECT_EQ(refused.outcome, Outcome::in_use);
  EXPECT_EQ(refused.detail, folder.string() + " is in use by another process");
  EXPECT_EQ(refused.fd, -1);

  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child to end guarantees its lock is gone before the parent tries again.
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  const DataFolderLock mine = lock_data_folder(folder);
  EXPECT_EQ(mine.outcome, Outcome::held);
  ::close(mine.fd);

  const DataFolderLock missing = lock_data_folder(folder / "missing");
  EXPECT_EQ(missing.outcome, Outcome::unguarded);
  // The detail carries the system's error text and number for the missing path.
  EXPECT_EQ(missing.detail, (folder / "missing").string() + ": No such file or directory (os error 2)");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vz::app
