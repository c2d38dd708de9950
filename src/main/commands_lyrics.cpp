// The rows of the lyrics: the sidecar files and the synced-lyrics service.
#include "lyrics/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

void register_lyrics_commands(CommandTable& table, const Endpoints& endpoints) {
  table.task("cmd_load_lyrics", args(arg::path("trackPathOrId")), lyrics::load_sidecar_lrc);
  table.task("cmd_save_lyrics_lrc", args(arg::path("trackPath"), arg::text("lrc")), lyrics::save_sidecar_lrc);
  // A network row, so the fetch may wait on the lyrics host without taking a worker thread. Its
  // body takes no part of the state, which network rows require.
  table.network("cmd_fetch_synced_lyrics",
                args(arg::text("title"), arg::text("artist"), arg::optional_text("album"), arg::f64("durationSeconds")),
                [origin = endpoints.lyrics](const std::string& title, const std::string& artist,
                                            const std::optional<std::string>& album, double duration) {
                  // `origin` is captured when the table is built, so every call asks the lyrics
                  // host named by that `endpoints`.
                  return lyrics::cmd_fetch_synced_lyrics(origin, title, artist, album, duration);
                });
}

}  // namespace vz::app
