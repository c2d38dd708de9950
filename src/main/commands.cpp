#include "main/commands.hpp"

namespace vz::app {

// One register function per subsystem, each in its own commands_<subsystem>.cpp.
void register_app_commands(CommandTable& table);
void register_audio_commands(CommandTable& table);
void register_library_commands(CommandTable& table);
void register_window_commands(CommandTable& table);

CommandTable build_command_table() {
  CommandTable table;
  register_app_commands(table);
  register_audio_commands(table);
  register_library_commands(table);
  register_window_commands(table);
  return table;
}

}  // namespace vz::app
