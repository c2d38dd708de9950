// The row of the demo track.
#include "demo/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

void register_demo_commands(CommandTable& table, const Endpoints&, const files::DataFolder& data) {
  table.task("cmd_demo_track", [data](shell::AppHandle& app) { return demo::cmd_demo_track(app.resource_folder(), data); });
}

}  // namespace vz::app
