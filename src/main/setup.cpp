#include "main/setup.hpp"

namespace vz::app {

// The main window opens centred at every start, keeping its restored size; a failure of either
// call changes nothing else. Installing the tray joins here with the tray.
void app_setup(shell::AppHandle& app) {
  if (!app.has_window("main")) return;
  (void)app.center_window("main");
  (void)app.show_window("main");
}

}  // namespace vz::app
