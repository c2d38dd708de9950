#pragma once
#include <filesystem>

#include "common/build_info.hpp"

namespace vz::shell {

inline constexpr const char* kShellIdentifier = build_info::kDesktopAppId;

// $XDG_CONFIG_HOME (else ~/.config) + "/com.daskora.vevozodid.desktop": the window state and the
// web views' local storage.
std::filesystem::path shell_user_dir();
// $XDG_CACHE_HOME (else ~/.cache) + "/com.daskora.vevozodid.desktop": the web views' caches.
std::filesystem::path shell_cache_dir();

// Whether `dri` (the kernel's /dev/dri) holds a GPU render node ("renderD128" and on). Without
// one, WebKit's GL compositing runs in software and costs far more than painting without it.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace vz::shell
