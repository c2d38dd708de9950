#pragma once
// The application's URI scheme: every request of "vevozodid://localhost/..." is answered from the
// page source; HTML pages carry their content security policy.
#include <webkit2/webkit2.h>

#include "shell/context.hpp"

namespace vz::shell {

void register_app_scheme(WebKitWebContext* context, const PageSource* pages);

}  // namespace vz::shell
