#pragma once
// The program's command table, with the rows of every subsystem.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

// The commands that talk to an outside host talk to the one `endpoints` names.
CommandTable build_command_table(const Endpoints& endpoints);

}  // namespace vz::app
