#include "shell/paths.hpp"

#include <glib.h>

namespace vz::shell {

std::filesystem::path shell_user_dir() { return std::filesystem::path(g_get_user_config_dir()) / kShellIdentifier; }

std::filesystem::path shell_cache_dir() { return std::filesystem::path(g_get_user_cache_dir()) / kShellIdentifier; }

}  // namespace vz::shell
