// The commands of the local library: folder scan, tags and lyrics.
#include "library/folder_picker.hpp"
#include "library/scan.hpp"
#include "lyrics/lrc.hpp"
#include "lyrics/lyrics_service.hpp"
#include "main/command_table.hpp"
#include "metadata/commands.hpp"

namespace vz::app {

void register_library_commands(CommandTable& table) {
  table.task_handle("cmd_pick_folder", [](shell::AppHandle& app) { return library::cmd_pick_folder(app); });
  table.task("cmd_scan_folder", args(arg::text("folder")),
             [](const std::string& folder) { return library::cmd_scan_folder(folder); });
  table.task("cmd_read_metadata", args(arg::text("path")),
             [](const std::string& path) { return metadata::cmd_read_metadata(path); });
  table.task("cmd_load_lyrics", args(arg::text("trackPathOrId")),
             [](const std::string& track) { return lyrics::cmd_load_lyrics(track); });
  table.task("cmd_save_lyrics_lrc", args(arg::text("trackPath"), arg::text("lrc")),
             [](const std::string& track, const std::string& lrc) { return lyrics::cmd_save_lyrics_lrc(track, lrc); });
  table.task("cmd_fetch_synced_lyrics",
             args(arg::text("title"), arg::text("artist"), arg::optional_text("album"), arg::f64("durationSeconds")),
             [](const std::string& title, const std::string& artist, const std::optional<std::string>& album,
                double duration) { return lyrics::cmd_fetch_synced_lyrics(title, artist, album, duration); });
}

}  // namespace vz::app
