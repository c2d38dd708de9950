/*
 * Works out the per-user data folder under the home folder and creates it on demand. Both ensure
 * methods share one helper, differing only in the missing-home text and whether a mode warning is
 * collected.
 */
#include "common/data_folder.hpp"

#include "common/files.hpp"

namespace vz::files {

namespace {

std::expected<std::filesystem::path, std::string> made(const std::filesystem::path& dir, std::string_view no_home,
                                                       std::string* mode_kept) {
  if (dir.empty()) return std::unexpected(std::string(no_home));
  if (auto made = ensure_dir(dir, /*private_mode=*/true, mode_kept); !made) return std::unexpected(std::move(made).error());
  return dir;
}

}  // namespace

DataFolder DataFolder::under(const std::filesystem::path& home) {
  DataFolder folder;
  // Without a home, path_ stays empty, which the helper answers with the missing-home text instead
  // of creating a relative folder.
  if (!home.empty()) folder.path_ = home / ".vevozodid";
  return folder;
}

std::expected<std::filesystem::path, std::string> DataFolder::ensure(std::string* mode_kept) const {
  return made(path_, kNoHome, mode_kept);
}

std::expected<std::filesystem::path, std::string> DataFolder::ensure_for_session() const {
  return made(path_, kNoHomeForSession, nullptr);
}

DataFolder user_data_folder() { return DataFolder::under(home_dir()); }

}  // namespace vz::files
