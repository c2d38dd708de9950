/*
 * Reads and writes the window-state file as one JSON object keyed by window label, each entry
 * holding eight fields. A file that cannot be read or parsed gives an empty map, while parsing
 * stays strict per entry: a missing or wrongly typed field, or a size that is not positive, drops
 * only that entry. Saving makes the folder first and then writes the whole map at once.
 * fit_to_area first shrinks a saved geometry to a monitor's work area and then clamps its corner
 * into it.
 */
#include "shell/window_state.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/json.hpp"

namespace vz::shell {

namespace {

// A few hundred bytes per window; anything much larger is not this program's file.
constexpr size_t kMaxWindowStateBytes = size_t{1} << 20;

// Only integer JSON numbers count, so 800.0 fails; the value is read as long long first so that
// 5000000000 is refused before it could be narrowed to int.
bool read_int(const Json& entry, const char* key, int& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return false;
  const auto value = it->get<long long>();
  if (value < -1000000 || value > 1000000) return false;
  out = static_cast<int>(value);
  return true;
}

bool read_bool(const Json& entry, const char* key, bool& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  // With exceptions off, malformed text yields a value that is not an object, so the whole file
  // restores nothing.
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return states;
  for (const auto& [label, entry] : root.items()) {
    if (!entry.is_object()) continue;
    WindowGeometry g;
    // The && chain stops at the first bad field; g may then be partly filled, but it is thrown
    // away.
    const bool complete = read_int(entry, "width", g.width) && read_int(entry, "height", g.height) &&
                          read_int(entry, "x", g.x) && read_int(entry, "y", g.y) &&
                          read_bool(entry, "maximized", g.maximized) && read_bool(entry, "visible", g.visible) &&
                          read_bool(entry, "decorated", g.decorated) && read_bool(entry, "fullscreen", g.fullscreen);
    if (complete && g.width > 0 && g.height > 0) states[label] = g;
  }
  return states;
}

std::string render_window_states(const WindowStates& states) {
  Json root = Json::object();
  for (const auto& [label, g] : states) {
    root[label] = Json{{"width", g.width},         {"height", g.height},   {"x", g.x},
                       {"y", g.y},                 {"maximized", g.maximized}, {"visible", g.visible},
                       {"decorated", g.decorated}, {"fullscreen", g.fullscreen}};
  }
  // to_pretty output plus a final newline.
  return to_pretty(root) + "\n";
}

WindowStates load_window_states(const std::filesystem::path& file) {
  // Any read failure, including a file over the 1 MiB cap, is treated like no file at all.
  auto text = files::read_regular_file(file, kMaxWindowStateBytes);
  return text ? parse_window_states(*text) : WindowStates{};
}

std::expected<void, std::string> save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  if (auto dir = files::ensure_dir(file.parent_path()); !dir) return dir;
  return files::atomic_write(file, render_window_states(states));
}

WindowGeometry fit_to_area(WindowGeometry g, const ScreenArea& area) {
  if (area.width <= 0 || area.height <= 0) return g;
  g.width = std::min(g.width, area.width);
  g.height = std::min(g.height, area.height);
  // Shrinking first keeps the clamp's upper bound at or above its lower one. Example: area
  // (0,0,1920,1080) and a saved 2000x900 at (1800,-50) give width 1920, height 900, x
  // clamp(1800,0,0)=0 and y clamp(-50,0,180)=0.
  g.x = std::clamp(g.x, area.x, area.x + area.width - g.width);
  g.y = std::clamp(g.y, area.y, area.y + area.height - g.height);
  return g;
}

}  // namespace vz::shell
