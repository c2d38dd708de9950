// The rows of the audio commands: tuning and playback. The preset list and the two polls (the
// state and the spectrum, read from the engine's cells) are answered while their call is handled;
// the others hold the engine, so they run on the audio strand.
#include "audio/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

void register_audio_commands(CommandTable& table, const Endpoints& endpoints) {
  using namespace audio;

  table.sync("cmd_list_presets", cmd_list_presets);
  table.task("cmd_set_volume", args(arg::f32("volume")), &AudioEngine::set_volume);
  table.task("cmd_set_preamp", args(arg::f32("preampDb")), &AudioEngine::set_preamp);
  table.task("cmd_set_eq_band", args(arg::index("band"), arg::f32("gainDb")), &AudioEngine::set_eq_band);
  table.task("cmd_apply_preset", args(arg::text("presetName")), cmd_apply_preset);
  table.sync("cmd_get_spectrum", &PlayerReadout::spectrum);
  table.task("cmd_set_vocal_removal", args(arg::boolean("enabled")), &AudioEngine::set_vocal_removal);

  table.task("cmd_stop", &AudioEngine::stop_playback);
  table.task("cmd_pause", &AudioEngine::pause);
  table.task("cmd_resume", &AudioEngine::resume);
  table.task("cmd_play_file", args(arg::path("path")), cmd_play_file);
  table.task("cmd_play_stream", args(arg::text("url"), arg::text("trackId"), arg::optional_secret("authBearer")),
             [token_origin = endpoints.service](AudioEngine& e, const std::string& url, const std::string& track_id,
                                                std::optional<SecretBytes> bearer) {
               cmd_play_stream(e, token_origin, url, track_id, std::move(bearer));
             });
  table.sync("cmd_get_state", &PlayerReadout::state);
  table.task("cmd_seek_seconds", args(arg::f64("seconds")), &AudioEngine::seek_seconds);
}

}  // namespace vz::app
