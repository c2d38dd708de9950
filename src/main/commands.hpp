#pragma once
// The program's command table, with the rows of every subsystem.
#include "main/command_table.hpp"

namespace vz::app {

CommandTable build_command_table();

}  // namespace vz::app
