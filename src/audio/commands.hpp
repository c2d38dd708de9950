#pragma once
// The bodies of the audio commands, with typed arguments. Each runs with the audio part of the
// application state held (on its strand), except `cmd_list_presets`, which touches no engine state,
// and the preset look-up, which runs before the strand is taken.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine.hpp"
#include "common/json.hpp"

namespace vz::audio {

// Tuning.
void cmd_set_volume(AudioEngine& engine, float volume);
void cmd_set_preamp(AudioEngine& engine, float preamp_db);
void cmd_set_eq_band(AudioEngine& engine, uint64_t band, float gain_db);
// Applies the ten gains of a preset found with `find_preset` (an unknown name answers null and
// never takes the strand).
void cmd_apply_preset(AudioEngine& engine, const EqPreset& preset);
Json cmd_list_presets();
Json cmd_get_spectrum(AudioEngine& engine);
bool cmd_set_vocal_removal(AudioEngine& engine, bool enabled);

// Playback.
void cmd_play_file(AudioEngine& engine, const std::string& path);
// Writes the "play_stream: track ..." line; called before the strand is taken.
void log_play_stream(const std::string& track_id, const std::string& url);
void cmd_play_stream(AudioEngine& engine, const std::string& url, const std::optional<std::string>& bearer);
void cmd_pause(AudioEngine& engine);
void cmd_resume(AudioEngine& engine);
void cmd_stop(AudioEngine& engine);
void cmd_seek_seconds(AudioEngine& engine, double seconds);
PlayerState cmd_get_state(AudioEngine& engine);

}  // namespace vz::audio
