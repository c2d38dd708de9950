// The rows of the windows.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "window/commands.hpp"

namespace vz::app {

void register_window_commands(CommandTable& table, const Endpoints&) {
  table.task("cmd_toggle_mini", window::toggle_mini);
}

}  // namespace vz::app
