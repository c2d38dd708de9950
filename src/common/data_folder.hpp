#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vz::files {

// What a missing home folder answers. The streaming session's path has a text of its own; every
// other user of the data folder answers the first.
inline constexpr std::string_view kNoHome = "no home directory";
inline constexpr std::string_view kNoHomeForSession = "home dir unknown";

// The per-user data folder, `home`/.vevozodid: the wallets, the session, the key file and the demo
// container. Worked out once at start-up and handed to its users; default-made, it is the folder
// of a user without a home folder.
class DataFolder {
 public:
  DataFolder() = default;
  // The folder under `home`; an empty `home` is a user without one.
  static DataFolder under(const std::filesystem::path& home);

  // Empty without a home folder.
  const std::filesystem::path& path() const { return path_; }

  // The folder, created on each call and kept private (ensure_dir's private_mode), so one
  // removed while the program runs comes back; kNoHome without a home folder. One whose mode
  // cannot be set is used as it is (ensure_dir's `mode_kept`).
  std::expected<std::filesystem::path, std::string> ensure(std::string* mode_kept = nullptr) const;
  // The same, answering a missing home folder with kNoHomeForSession.
  std::expected<std::filesystem::path, std::string> ensure_for_session() const;

 private:
  std::filesystem::path path_;
};

// The user's own, under the home folder files::home_dir() finds.
DataFolder user_data_folder();

}  // namespace vz::files
