// The row of the demo track.
#include "demo/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

void register_demo_commands(CommandTable& table, const Endpoints&) {
  table.task("cmd_demo_track", demo::cmd_demo_track);
}

}  // namespace vz::app
