#pragma once
// The bodies of the audio commands, with typed arguments. Each takes the engine, so it runs with
// the audio part of the application state held (on its strand), except `cmd_list_presets`, which
// touches no engine state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine.hpp"
#include "audio/equalizer.hpp"
#include "common/record.hpp"
#include "common/secret.hpp"

namespace vz::audio {

VZ_RECORD(EqPreset, name, bands_db)

// The other audio commands are members of the engine: set_volume, set_preamp, set_eq_band,
// set_vocal_removal, pause, resume, stop_playback and seek_seconds; and of its readout, which
// answers without the strand: state and spectrum.

// Tuning.
// The ten gains of the preset of that name (ASCII letter case ignored, nothing else); an
// unknown name changes nothing.
void cmd_apply_preset(AudioEngine& engine, const std::string& preset_name);
const std::array<EqPreset, kPresetCount>& cmd_list_presets();

// Playback.
void cmd_play_file(AudioEngine& engine, const std::string& path);
// Writes the "play_stream: track ..." line, then plays the stream; the bearer goes only to https
// URLs on `token_origin`.
void cmd_play_stream(AudioEngine& engine, const std::string& token_origin, const std::string& url,
                     const std::string& track_id, std::optional<SecretBytes> bearer);

}  // namespace vz::audio
