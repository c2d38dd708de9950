#pragma once
// Runs a check in a child process that sees a folder as a read-only mount (a private mount
// namespace with a read-only bind of the folder over itself), as a home on a read-only medium.
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "child_check.hpp"

namespace vz::testing {

// The check's answer (empty when everything held), or nullopt when no read-only mount can be made
// here (no right to a mount namespace).
inline std::optional<std::string> on_read_only_mount(const std::filesystem::path& folder,
                                                     const std::function<std::string()>& check) {
  return in_child(
      [&] {
        const char* f = folder.c_str();
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(f, f, nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, f, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      },
      check);
}

}  // namespace vz::testing
