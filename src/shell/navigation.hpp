#pragma once
// Where a web view may go: the application's own pages load in it, https pages open in the
// user's browser, and no second web view ever opens.
#include <webkit2/webkit2.h>

namespace vz::shell {

// Connects the view's navigation and new-window decisions to those rules.
void guard_navigation(WebKitWebView* view);

}  // namespace vz::shell
