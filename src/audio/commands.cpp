/*
 * Turns typed audio command arguments into engine calls: a preset name becomes per-band gains, and
 * a file path or stream address becomes a new playback on the engine.
 */
#include "audio/commands.hpp"

#include "common/log.hpp"
#include "common/url.hpp"

namespace vz::audio {

void cmd_apply_preset(AudioEngine& engine, const std::string& preset_name) {
  const EqPreset* preset = find_preset(preset_name);
  if (preset == nullptr) return;
  // Gains are set one band at a time through the engine, so all kBandCount bands of the preset
  // replace the current ones.
  for (size_t i = 0; i < kBandCount; ++i) engine.set_eq_band(i, preset->bands_db[i]);
}

const std::array<EqPreset, kPresetCount>& cmd_list_presets() { return eq_presets(); }

void cmd_play_file(AudioEngine& engine, const std::string& path) {
  engine.start_playback(LocalSource{path}, std::nullopt, 0);
}

namespace {

// A stream address without what may carry credentials. Of an address that does not parse,
// nothing is written.
std::string loggable_url(const std::string& text) {
  const auto parsed = url::parse(text);
  // An unparsable address is logged as a fixed text, so none of its original characters reach the
  // log.
  return parsed ? url::without_credentials(*parsed) : "not a URL";
}

}  // namespace

void cmd_play_stream(AudioEngine& engine, const std::string& token_origin, const std::string& url,
                     const std::string& track_id, std::optional<SecretBytes> bearer) {
  log::target(log::kAudio)->info("play_stream: track {} ({})", track_id, loggable_url(url));
  // The bearer is moved into the source next to token_origin.
  engine.start_playback(NetworkSource{url, std::move(bearer), token_origin}, std::nullopt, 0);
}


}  // namespace vz::audio
