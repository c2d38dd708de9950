#include "audio/commands.hpp"

#include "audio/json_f32.hpp"
#include "common/log.hpp"

namespace vz::audio {

void cmd_set_volume(AudioEngine& engine, float volume) { engine.set_volume(volume); }
void cmd_set_preamp(AudioEngine& engine, float preamp_db) { engine.set_preamp(preamp_db); }
void cmd_set_eq_band(AudioEngine& engine, uint64_t band, float gain_db) { engine.set_eq_band(band, gain_db); }

void cmd_apply_preset(AudioEngine& engine, const EqPreset& preset) {
  for (size_t i = 0; i < kBandCount; ++i) engine.set_eq_band(i, preset.bands_db[i]);
}

Json cmd_list_presets() {
  Json out = Json::array();
  for (const EqPreset& p : eq_presets()) {
    Json item = Json::object();
    item["name"] = std::string(p.name);
    item["bands_db"] = json_f32_array(p.bands_db);
    out.push_back(std::move(item));
  }
  return out;
}

Json cmd_get_spectrum(AudioEngine& engine) { return json_f32_array(engine.spectrum_snapshot()); }

bool cmd_set_vocal_removal(AudioEngine& engine, bool enabled) { return engine.set_vocal_removal(enabled); }

void cmd_play_file(AudioEngine& engine, const std::string& path) {
  engine.start_playback(LocalSource{path}, std::nullopt, 0);
}

namespace {

// A stream address without its query, fragment or user part: those may carry credentials.
std::string loggable_url(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = out.find("://");
  const size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t host_end = out.find('/', host_start);
  const size_t at = out.rfind('@', host_end == std::string::npos ? out.size() : host_end);
  if (at != std::string::npos && at >= host_start) out.erase(host_start, at + 1 - host_start);
  return out;
}

}  // namespace

void log_play_stream(const std::string& track_id, const std::string& url) {
  log::target(log::kAudio)->info("play_stream: track {} ({})", track_id, loggable_url(url));
}

void cmd_play_stream(AudioEngine& engine, const std::string& url, const std::optional<std::string>& bearer) {
  StreamSource source{url, std::nullopt};
  if (bearer) source.bearer = SecretBytes(std::string_view(*bearer));
  engine.start_playback(std::move(source), std::nullopt, 0);
}

void cmd_pause(AudioEngine& engine) { engine.pause(); }
void cmd_resume(AudioEngine& engine) { engine.resume(); }
void cmd_stop(AudioEngine& engine) { engine.stop_playback(); }
void cmd_seek_seconds(AudioEngine& engine, double seconds) { engine.seek_seconds(seconds); }
PlayerState cmd_get_state(AudioEngine& engine) { return engine.player_state_snapshot(); }

}  // namespace vz::audio
