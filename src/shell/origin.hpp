#pragma once
// The application origin and the navigation rules of the web views: pages may only live on the
// application origin; an outside https page asked for by the user opens in the user's browser.
// Origins are read by the one rule of common/url.hpp.
#include <optional>
#include <string>
#include <string_view>

namespace vz::shell {

inline constexpr std::string_view kAppScheme = "vevozodid";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "vevozodid://localhost";

// "index.html" → "vevozodid://localhost/index.html".
std::string page_url(std::string_view page);

bool is_app_origin(std::string_view uri);
bool is_outside_https(std::string_view uri);

enum class Navigation { allow, open_in_browser, block };

// A navigation inside a view (links, location changes, form posts, frames).
Navigation navigation_verdict(std::string_view uri, bool user_gesture);
// A page asking for a new window (window.open, target="_blank"): no second web view ever opens.
Navigation new_window_verdict(std::string_view uri);

}  // namespace vz::shell
