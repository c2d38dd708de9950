/*
 * Maps an asset key to a content type by the extension of its last path segment, matched against a
 * fixed table of twenty extensions; a key with no dot, or with an extension not in the table, gets
 * application/octet-stream.
 */
#include "shell/mime.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"

namespace vz::shell {

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"html", "text/html"},         {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},    {"css", "text/css"},           {"json", "application/json"},
      {"map", "application/json"},   {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"webp", "image/webp"},        {"ico", "image/x-icon"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},       {"ttf", "font/ttf"},           {"otf", "font/otf"},
      {"wasm", "application/wasm"},  {"txt", "text/plain"},
  }};
  // Only the last segment is searched for a dot, so "a.b/readme" has no extension and gets the
  // fallback rather than a type from its directory.
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The extension is lowered before the lookup, so "Logo.PNG" gives "png" and image/png.
  const auto ext = text::ascii_lower(name.substr(dot + 1));
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

}  // namespace vz::shell
