#include "main/setup.hpp"

#include "common/log.hpp"
#include "main/tray.hpp"

namespace vz::app {

// The main window opens centred at every start, keeping its restored size; a failure of either
// call changes nothing else. A tray that cannot be installed leaves the program without one.
void app_setup(shell::AppHandle& app) {
  if (app.has_window("main")) {
    (void)app.center_window("main");
    (void)app.show_window("main");
  }
  if (auto tray = install_tray(app); !tray) log::target(log::kApp)->error("tray install failed: {}", tray.error());
}

}  // namespace vz::app
