#pragma once
// Runs a check in a child process as a user without privileges, to whom file modes apply: as
// itself when the suite runs as such a user, else (as root) as "nobody", once the folder has been
// given to that user, so that it is that user's own.
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "child_check.hpp"

namespace vz::testing {

// The check's answer (empty when everything held), or nullopt when no such user can be had.
inline std::optional<std::string> as_plain_user(const std::filesystem::path& folder,
                                                const std::function<std::string()>& check) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) return in_child([] { return true; }, check);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return "chown failed: " + it->path().string();
  if (ec || ::lchown(folder.c_str(), kNobody, kNobody) != 0) return "chown failed: " + folder.string();
  return in_child(
      [] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
               ::setresuid(kNobody, kNobody, kNobody) == 0;
      },
      check);
}

}  // namespace vz::testing
