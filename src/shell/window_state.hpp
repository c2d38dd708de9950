#pragma once
// The window-state service's file: the geometry of every window by label, kept in
// ".window-state.json" in the shell's per-user folder and restored when a window is created.
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vz::shell {

struct WindowGeometry {
  int width = 0, height = 0;  // inner size of the window when neither maximised nor full screen
  int x = 0, y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// A rectangle of the screen, such as a monitor's work area (the part panels leave free).
struct ScreenArea {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// A saved geometry as it may be restored on `area`: no larger than the area, and moved so that
// the whole window lies within it. A file may hold any size (another monitor, a hand edit); a
// window far larger than the screen only costs memory. An empty area changes nothing.
WindowGeometry fit_to_area(WindowGeometry geometry, const ScreenArea& area);

using WindowStates = std::map<std::string, WindowGeometry, std::less<>>;

inline constexpr const char* kWindowStateFile = ".window-state.json";

// An unreadable file, or an entry that is not a complete geometry, restores nothing.
WindowStates parse_window_states(std::string_view text);
std::string render_window_states(const WindowStates& states);

WindowStates load_window_states(const std::filesystem::path& file);
// Written to a temporary file and renamed over the old one.
std::expected<void, std::string> save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace vz::shell
