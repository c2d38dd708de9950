// The commands of the shell itself.
#include "common/build_info.hpp"
#include "main/app_info.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "shell/builder.hpp"

namespace vz::app {

namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
#error "unknown build target"
#endif

}  // namespace

AppInfo app_info() {
  return AppInfo{
      .app_version = std::string(build_info::kVersion),
      .shell_version = shell::web_view_version(),
      .platform = "linux",
      .arch = kArch,
      .build_profile = VEVOZODID_BUILD_PROFILE,
  };
}

void register_app_commands(CommandTable& table, const Endpoints& endpoints) {
  table.sync("cmd_app_info", app_info);
  // A test's service may ask for a pairing; the program's own never does.
  table.sync("cmd_auth_required", [required = endpoints.auth_required] { return required || auth_required(); });
}

}  // namespace vz::app
