/*
 * Builds and installs the tray. tray_menu lists item ids and labels, and install_tray gives them
 * to the shell with two callbacks. on_tray_menu_event then sends a chosen id to every page as a
 * "tray:" event, raises the main window, or exits.
 */
#include "main/tray.hpp"

#include "common/build_info.hpp"

namespace vz::app {

std::vector<shell::TrayMenuItem> tray_menu() {
  return {
      {"play", "\u25B6  Play"},
      {"pause", "\u23F8  Pause"},
      {"", ""},
      {"prev", "\u23EE  Previous"},
      {"next", "\u23ED  Next"},
      {"", ""},
      {"radio", "\U0001F4FB  Start Radio"},
      {"mini", "Toggle mini-widget"},
      {"", ""},
      {"show", "Open " + std::string(build_info::kProductName)},
      {"", ""},
      {"quit", "Quit"},
  };
}

void show_main_window(shell::AppHandle& app) {
  if (!app.has_window("main")) return;
  (void)app.show_window("main");
  (void)app.focus_window("main");
}

// Ids not listed here, the empty id among them, are ignored.
void on_tray_menu_event(shell::AppHandle& app, const std::string& id) {
  if (id == "play" || id == "pause" || id == "next" || id == "prev" || id == "radio" || id == "mini") {
    // For example, the id "next" is emitted as "tray:next".
    app.emit_all("tray:" + id);
  } else if (id == "show") {
    show_main_window(app);
  } else if (id == "quit") {
    app.exit(0);
  }
}

std::expected<void, std::string> install_tray(shell::AppHandle& app) {
  shell::TraySpec tray_def;
  tray_def.id = "main-tray";
  tray_def.tooltip = build_info::kProductName;
  tray_def.menu = tray_menu();
  // Both callbacks hold a reference to app, so app must outlive the installed tray.
  tray_def.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  tray_def.on_activate = [&app] { show_main_window(app); };
  return app.install_tray(std::move(tray_def));
}

}  // namespace vz::app
