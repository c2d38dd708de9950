#pragma once
// The program's command table, with the rows of every subsystem.
#include "common/protect.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

// The commands that talk to an outside host talk to the one `endpoints` names; the streaming
// session's token is sealed by `protection`, the data protection of the per-user data folder;
// that folder holds the session's file and the demo container.
CommandTable build_command_table(const Endpoints& endpoints, const protect::DataProtection& protection);

}  // namespace vz::app
