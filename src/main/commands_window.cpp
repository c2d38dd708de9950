// The commands of the windows.
#include "main/command_table.hpp"
#include "window/mini.hpp"

namespace vz::app {

void register_window_commands(CommandTable& table) {
  table.task_handle("cmd_toggle_mini", [](shell::AppHandle& app) { return window::toggle_mini(app); });
}

}  // namespace vz::app
