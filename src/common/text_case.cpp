#include "common/text_case.hpp"

#include <glib.h>

#include "common/text.hpp"

namespace vz::text {

std::string unicode_lower(std::string_view s) {
  // GLib's full case mapping: special casings such as U+0130 and the final sigma included.
  const std::string valid = lossy_utf8(s);
  gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

}  // namespace vz::text
