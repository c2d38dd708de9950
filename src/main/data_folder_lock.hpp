#pragma once
// One process of the program uses the per-user files. The session bus hands a second start over
// to the first (shell::register_application); where it cannot (no bus, or another bus with the
// same home), an exclusive lock on the per-user data folder keeps the second away. Start-up takes
// it right after registering, before any state file is read, and holds it for the process's life.
#include <filesystem>
#include <string>

namespace vz::app {

struct DataFolderLock {
  enum class Outcome {
    held,       // this process holds the lock
    in_use,     // another process holds it
    unguarded,  // no lock can be taken (see `detail`); the program runs without one
  };
  Outcome outcome = Outcome::unguarded;
  int fd = -1;  // held: the descriptor that holds the lock, open until it is closed or the process ends
  std::string detail;
};

// Locks the folder, which must exist, without waiting.
DataFolderLock lock_data_folder(const std::filesystem::path& folder);

}  // namespace vz::app
