/*
 * Finds the folder holding "resources" by trying candidate folders in a fixed order with a
 * caller-given directory test, so the search can run against made-up paths; resource_dir feeds it
 * this process's executable and the build's source folder.
 */
#include "shell/resources.hpp"

#include <system_error>

namespace vz::shell {

std::expected<std::filesystem::path, std::string> resolve_resource_dir(
    const std::filesystem::path& executable, const std::filesystem::path& source_dir,
    const std::function<bool(const std::filesystem::path&)>& is_dir) {
  const auto exe_dir = executable.parent_path();
  std::vector<std::filesystem::path> candidates;
  // An empty executable path, which is what a failed link read passes in, leaves only the source
  // folder to try.
  if (!exe_dir.empty()) {
    // For /usr/bin/vevozodid this is /usr/share/vevozodid.
    candidates.push_back(exe_dir.parent_path() / "share" / "vevozodid");
    candidates.push_back(exe_dir);
  }
  if (!source_dir.empty()) candidates.push_back(source_dir);
  for (const auto& dir : candidates)
    if (is_dir(dir / "resources")) return dir.lexically_normal();
  return std::unexpected("resource folder not found");
}

std::expected<std::filesystem::path, std::string> resource_dir() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
#ifdef VEVOZODID_RESOURCE_SOURCE_DIR
  const std::filesystem::path source_dir = VEVOZODID_RESOURCE_SOURCE_DIR;
#else
  const std::filesystem::path source_dir;
#endif
  return resolve_resource_dir(error ? std::filesystem::path() : executable, source_dir,
                              [](const std::filesystem::path& p) {
                                std::error_code e;
                                return std::filesystem::is_directory(p, e);
                              });
}

}  // namespace vz::shell
