#pragma once
// The program's command table, with the rows of every subsystem.
#include "common/protect.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

// The commands that talk to an outside host talk to the one `endpoints` names; the data folder of
// `protection`, the per-user one, holds the demo container.
CommandTable build_command_table(const Endpoints& endpoints, const protect::DataProtection& protection);

}  // namespace vz::app
