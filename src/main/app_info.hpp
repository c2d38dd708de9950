#pragma once
// The two commands that the shell answers itself.
#include <string>

#include "common/record.hpp"

namespace vz::app {

struct AppInfo {
  std::string app_version;
  std::string shell_version;  // the WebKitGTK version in use
  std::string platform;
  std::string arch;
  std::string build_profile;  // "release" or "debug"
};
VZ_RECORD(AppInfo, app_version, shell_version, platform, arch, build_profile)

AppInfo app_info();

// The front end's sign-in check at start-up never asks for pairing; commands that need a
// streaming session say so themselves.
inline bool auth_required() { return false; }

}  // namespace vz::app
