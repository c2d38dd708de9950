#include "audio/commands.hpp"

#include "common/log.hpp"

namespace vz::audio {

void cmd_apply_preset(AudioEngine& engine, const std::string& preset_name) {
  const EqPreset* preset = find_preset(preset_name);
  if (preset == nullptr) return;
  for (size_t i = 0; i < kBandCount; ++i) engine.set_eq_band(i, preset->bands_db[i]);
}

const std::array<EqPreset, kPresetCount>& cmd_list_presets() { return eq_presets(); }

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

void cmd_play_stream(AudioEngine& engine, const std::string& token_origin, const std::string& url,
                     const std::string& track_id, std::optional<SecretBytes> bearer) {
  log::target(log::kAudio)->info("play_stream: track {} ({})", track_id, loggable_url(url));
  engine.start_playback(StreamSource{url, std::move(bearer), token_origin}, std::nullopt, 0);
}


}  // namespace vz::audio
