// The rows of the audio commands: tuning and playback. All but the preset list run on the audio
// strand; the bodies live in src/audio.
#include "audio/commands.hpp"
#include "main/command_table.hpp"

namespace vz::app {

void register_audio_commands(CommandTable& table) {
  using audio::AudioEngine;

  table.sync("cmd_list_presets", [] { return audio::cmd_list_presets(); });
  table.task_audio("cmd_set_volume", args(arg::f32("volume")),
                   [](AudioEngine& e, float volume) { audio::cmd_set_volume(e, volume); });
  table.task_audio("cmd_set_preamp", args(arg::f32("preampDb")),
                   [](AudioEngine& e, float db) { audio::cmd_set_preamp(e, db); });
  table.task_audio("cmd_set_eq_band", args(arg::index("band"), arg::f32("gainDb")),
                   [](AudioEngine& e, std::size_t band, float db) { audio::cmd_set_eq_band(e, band, db); });
  table.task_audio("cmd_apply_preset", args(arg::text("presetName")), [](AudioEngine& e, const std::string& name) {
    if (const audio::EqPreset* preset = audio::find_preset(name)) audio::cmd_apply_preset(e, *preset);
  });
  table.task_audio("cmd_get_spectrum", [](AudioEngine& e) { return audio::cmd_get_spectrum(e); });
  table.task_audio("cmd_set_vocal_removal", args(arg::boolean("enabled")),
                   [](AudioEngine& e, bool on) { return audio::cmd_set_vocal_removal(e, on); });

  table.task_audio("cmd_stop", [](AudioEngine& e) { audio::cmd_stop(e); });
  table.task_audio("cmd_pause", [](AudioEngine& e) { audio::cmd_pause(e); });
  table.task_audio("cmd_resume", [](AudioEngine& e) { audio::cmd_resume(e); });
  table.task_audio("cmd_play_file", args(arg::text("path")),
                   [](AudioEngine& e, const std::string& path) { audio::cmd_play_file(e, path); });
  table.task_audio("cmd_play_stream", args(arg::text("url"), arg::text("trackId"), arg::optional_text("authBearer")),
                   [](AudioEngine& e, const std::string& url, const std::string& track_id,
                      const std::optional<std::string>& bearer) {
                     audio::log_play_stream(track_id, url);
                     audio::cmd_play_stream(e, url, bearer);
                   });
  table.task_audio("cmd_get_state", [](AudioEngine& e) { return audio::to_json(audio::cmd_get_state(e)); });
  table.task_audio("cmd_seek_seconds", args(arg::f64("seconds")),
                   [](AudioEngine& e, double seconds) { audio::cmd_seek_seconds(e, seconds); });
}

}  // namespace vz::app
