#include "main/setup.hpp"

namespace vz::app {

// Centring and showing the main window and installing the tray join here with the window
// registry and the tray; until then there is nothing to set up.
void app_setup(shell::AppHandle&) {}

}  // namespace vz::app
