/*
 * Reads a text/uri-list into local file paths and builds the page's drag notification.
 * dropped_paths cuts the list at each newline, trims every line, skips blank and '#' lines and
 * keeps only what local_path accepts. drag_drop_payload pairs the phase's name with those paths.
 */
#include "shell/drops.hpp"

#include <glib.h>

#include <optional>

#include "common/text.hpp"

namespace vz::shell {

namespace {

std::string_view phase_name(DragPhase phase) {
  switch (phase) {
    case DragPhase::enter: return "enter";
    case DragPhase::over: return "over";
    case DragPhase::leave: return "leave";
    case DragPhase::drop: return "drop";
  }
  // Reached only when phase holds a value outside the four enumerators, which then reads as a
  // drop.
  return "drop";
}

// GLib decodes the escapes and refuses what is not a file: URI.
std::optional<std::string> local_path(const std::string& uri) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const bool local = path && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
  std::optional<std::string> out;
  if (local) out = path;
  g_free(path);
  g_free(host);
  return out;
}

}  // namespace

std::vector<std::string> dropped_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const auto end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    line = text::trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path(std::string(line))) paths.push_back(std::move(*path));
  }
  return paths;
}

Json drag_drop_payload(DragPhase phase, const std::vector<std::string>& paths) {
  Json payload = Json::object();
  payload["type"] = phase_name(phase);
  payload["paths"] = paths;
  return payload;
}

}  // namespace vz::shell
