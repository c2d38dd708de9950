// The rows of the local library: the folder dialog and the folder scan.
#include "library/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

void register_library_commands(CommandTable& table, const Endpoints&) {
  table.task("cmd_pick_folder", library::cmd_pick_folder);
  table.task("cmd_scan_folder", args(arg::path("folder")), library::scan_folder);
}

}  // namespace vz::app
