#pragma once
// Full Unicode lower-casing, on GLib's case tables; apart from the rest of the text helpers so
// that code without GLib can use those.
#include <string>
#include <string_view>

namespace vz::text {

// Full Unicode lower-casing (multi-character mappings included), locale independent; invalid
// UTF-8 becomes U+FFFD first.
std::string unicode_lower(std::string_view s);

}  // namespace vz::text
