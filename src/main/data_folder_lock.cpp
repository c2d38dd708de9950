#include "main/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.hpp"

namespace vz::app {

DataFolderLock lock_data_folder(const std::filesystem::path& folder) {
  using Outcome = DataFolderLock::Outcome;
  // The folder itself is locked: no lock file to create, and none left behind. The descriptor is
  // not inherited by the processes the program starts.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {Outcome::unguarded, -1, folder.string() + ": " + files::os_error_text(errno)};
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return {Outcome::in_use, -1, folder.string() + " is in use by another process"};
    return {Outcome::unguarded, -1, folder.string() + ": " + files::os_error_text(err)};
  }
  return {Outcome::held, fd, {}};
}

}  // namespace vz::app
