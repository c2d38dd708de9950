/*
 * Describes the mini window and opens, closes or toggles it by its label "mini" through the app
 * handle. toggle_mini runs its check and its action together on the main thread.
 */
#include "window/mini.hpp"

#include "common/build_info.hpp"

namespace vz::window {

// The size can move only from 280×96 up to 360×120, and the user cannot resize the window.
shell::WindowSpec mini_window_spec() {
  return shell::WindowSpec{
      .label = kMiniLabel,
      .page = "mini.html",
      .title = std::string(build_info::kProductName) + " Mini",
      .width = 280,
      .height = 96,
      .min_width = 280,
      .min_height = 96,
      .max_width = 360,
      .max_height = 120,
      .centered = false,
      .visible = true,
      .resizable = false,
      .decorations = false,
      .always_on_top = true,
      .skip_taskbar = true,
      .native_drag_regions = true,
  };
}

std::expected<void, std::string> open_mini_window(shell::AppHandle& app) {
  // An existing window is reused. Failures to show or focus it are ignored, and the call still
  // succeeds.
  if (app.has_window(kMiniLabel)) {
    (void)app.show_window(kMiniLabel);
    (void)app.focus_window(kMiniLabel);
    return {};
  }
  return app.open_window(mini_window_spec());
}

void close_mini_window(shell::AppHandle& app) {
  if (app.has_window(kMiniLabel)) (void)app.close_window(kMiniLabel);
}

std::expected<void, std::string> toggle_mini(shell::AppHandle& app) {
  // app is captured by reference; this relies on run_on_main_and_wait returning only after the
  // lambda has run.
  return shell::run_on_main_and_wait(app, [&app]() -> std::expected<void, std::string> {
    if (!app.has_window(kMiniLabel)) return open_mini_window(app);
    close_mini_window(app);
    return {};
  });
}

}  // namespace vz::window
