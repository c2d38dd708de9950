#pragma once
// The two commands that the shell answers itself.
#include <string>

#include "common/record.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

struct AppInfo {
  std::string app_version;
  std::string shell_version;  // the WebKitGTK version in use
  std::string platform;
  std::string arch;
  std::string build_profile;  // "release" or "debug"
  // The streaming service's origin as the back end uses it: the pages complete relative catalogue
  // artwork paths with it.
  std::string service_origin;
};
VZ_RECORD(AppInfo, app_version, shell_version, platform, arch, build_profile, service_origin)

AppInfo app_info(const Endpoints& endpoints);

// The front end's sign-in check at start-up never asks for pairing; commands that need a
// streaming session say so themselves.
inline bool auth_required() { return false; }

}  // namespace vz::app
