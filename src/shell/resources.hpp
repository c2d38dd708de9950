#pragma once
// The application's resource folder: the folder that holds "resources/" (icons, the demo track,
// data files), found next to the installed program or in the source tree of a build.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace vz::shell {

// Tried in order: <exe dir>/../share/vevozodid (installed), <exe dir> (unpacked beside the
// program), then `source_dir` (a build tree). A candidate counts when it holds "resources".
std::expected<std::filesystem::path, std::string> resolve_resource_dir(
    const std::filesystem::path& executable, const std::filesystem::path& source_dir,
    const std::function<bool(const std::filesystem::path&)>& is_dir);

// The same for this process.
std::expected<std::filesystem::path, std::string> resource_dir();

}  // namespace vz::shell
