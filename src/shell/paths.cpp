/*
 * Builds the per-user config and cache folders by appending the app identifier to GLib's base
 * folders, and scans a device folder for a render node, where any read error ends the scan as
 * false.
 */
#include "shell/paths.hpp"

#include <glib.h>

namespace vz::shell {

std::filesystem::path shell_user_dir() { return std::filesystem::path(g_get_user_config_dir()) / kShellIdentifier; }

std::filesystem::path shell_cache_dir() { return std::filesystem::path(g_get_user_cache_dir()) / kShellIdentifier; }

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace vz::shell
