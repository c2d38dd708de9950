// The row of the tag reader.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "metadata/commands.hpp"

namespace vz::app {

void register_metadata_commands(CommandTable& table, const Endpoints&) {
  table.task("cmd_read_metadata", args(arg::path("path")), metadata::cmd_read_metadata);
}

}  // namespace vz::app
