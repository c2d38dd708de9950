/*
 * Connects a web view's policy and create signals to the origin rules. Each navigation or
 * new-window request becomes a verdict: allowed ones proceed, and all others are ignored. Those
 * whose verdict is to open in the browser are handed to the desktop's default handler without
 * waiting, and a failure there is only logged.
 */
#include "shell/navigation.hpp"

#include <string>

#include "common/log.hpp"
#include "shell/origin.hpp"

namespace vz::shell {

namespace {

// The launch is asynchronous; a failure reaches the callback, which logs a warning and frees the
// error when one is given.
void open_in_browser(const char* uri) {
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          log::target(log::kApp)->warn("cannot open the browser: {}", error ? error->message : "unknown error");
          if (error) g_error_free(error);
        }
      },
      nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Response decisions are left to WebKit's default handling by returning FALSE; only navigation
  // and new-window actions are judged here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without a URI is judged as the empty string.
  const std::string target = uri ? uri : "";
  const Navigation verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                 ? new_window_verdict(target)
                                 : navigation_verdict(target, webkit_navigation_action_is_user_gesture(action));
  if (verdict == Navigation::allow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == Navigation::open_in_browser) open_in_browser(target.c_str());
  // TRUE tells WebKit the decision has been taken here, whether the request was allowed or
  // ignored.
  return TRUE;
}

// window.open: no second web view ever opens; an https page goes to the user's browser.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && new_window_verdict(uri) == Navigation::open_in_browser) open_in_browser(uri);
  return nullptr;
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace vz::shell
