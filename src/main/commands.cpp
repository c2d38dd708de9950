/*
 * Builds the program's one command table by passing it to each subsystem's register function in
 * turn. The demo's register function is called last and separately, because it also needs the
 * per-user data folder taken from `protection`.
 */
#include "main/commands.hpp"

namespace vz::app {

// One register function per subsystem folder, each in its own commands_<folder>.cpp.
void register_app_commands(CommandTable& table, const Endpoints& endpoints);
void register_audio_commands(CommandTable& table, const Endpoints& endpoints);
void register_metadata_commands(CommandTable& table, const Endpoints& endpoints);
void register_library_commands(CommandTable& table, const Endpoints& endpoints);
void register_lyrics_commands(CommandTable& table, const Endpoints& endpoints);
void register_streaming_commands(CommandTable& table, const Endpoints& endpoints);
void register_window_commands(CommandTable& table, const Endpoints& endpoints);
void register_wallet_commands(CommandTable& table, const Endpoints& endpoints);
void register_convert_commands(CommandTable& table, const Endpoints& endpoints);
void register_demo_commands(CommandTable& table, const Endpoints& endpoints, const files::DataFolder& data);

CommandTable build_command_table(const Endpoints& endpoints, const protect::DataProtection& protection) {
  CommandTable table;
  // All nine functions share one signature, so a braced list of them can be looped over. A name
  // registered twice across them reaches broken_invariant in add_row.
  for (auto add : {register_app_commands, register_audio_commands, register_metadata_commands,
                   register_library_commands, register_lyrics_commands, register_streaming_commands,
                   register_window_commands, register_wallet_commands, register_convert_commands})
    add(table, endpoints);
  // The demo row captures this data folder by value in its lambda.
  register_demo_commands(table, endpoints, protection.folder());
  return table;
}

}  // namespace vz::app
