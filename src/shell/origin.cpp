#include "shell/origin.hpp"

#include "common/url.hpp"

namespace vz::shell {

std::string page_url(std::string_view page) {
  std::string url(kAppOrigin);
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

bool is_app_origin(std::string_view uri) { return url::origin(uri) == kAppOrigin; }

bool is_outside_https(std::string_view uri) {
  const auto parsed = url::parse(uri);
  return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

Navigation navigation_verdict(std::string_view uri, bool user_gesture) {
  if (is_app_origin(uri)) return Navigation::allow;
  // A page never leaves the application origin; a link the user follows to an https page opens
  // in the browser instead, anything else is dropped.
  if (user_gesture && is_outside_https(uri)) return Navigation::open_in_browser;
  return Navigation::block;
}

Navigation new_window_verdict(std::string_view uri) {
  return is_outside_https(uri) ? Navigation::open_in_browser : Navigation::block;
}

}  // namespace vz::shell
