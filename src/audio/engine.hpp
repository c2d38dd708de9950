#pragma once
// The process's one audio engine: the current source and the cells it shares with the audio
// threads. It never decodes or plays a sample itself: it starts and retires playbacks, resets
// counters and turns the cells into the state the front end polls. Every operation but creation is
// called from the audio strand, so no two run at once.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "audio/cells.hpp"
#include "audio/output.hpp"
#include "common/json.hpp"
#include "common/record.hpp"
#include "common/secret.hpp"

namespace vz::audio {

struct LocalSource {
  std::string path;
};
// The decrypted content of a container, held by the process; shared because it never changes.
struct BytesSource {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
};
struct NetworkSource {
  std::string url;
  std::optional<SecretBytes> bearer;
  std::string token_origin;  // the only origin whose https URLs may receive the bearer
};
using PlaybackSource = std::variant<LocalSource, BytesSource, NetworkSource>;

// What the page polls. The engine knows no track identity or preset: those members always read
// null, "None" and "Flat", and the page keeps its own.
struct PlayerState {
  std::optional<std::string> track_id;
  std::string source = "None";
  double position_seconds = 0;
  double duration_seconds = 0;
  bool is_playing = false;
  float volume = 0;
  EqGains eq_bands{};
  std::string preset_name = "Flat";
  bool finished = false;
};
VZ_RECORD(PlayerState, track_id, source, position_seconds, duration_seconds, is_playing, volume, eq_bands,
          preset_name, finished)

// What one playback's threads are given.
struct PlaybackStart {
  PlaybackSource source;
  std::optional<double> start_at;
  uint64_t generation;
};
// Starts the decoder and pump of one playback; a thread that cannot start is a broken invariant.
using PlaybackLauncher = std::function<void(const SharedCells&, PlaybackStart)>;

class AudioEngine;

// What the page polls, answered from the cells on any thread, beside the strand's operations: a
// poll is answered while its call is handled instead of waiting its turn behind them.
class PlayerReadout {
 public:
  using part_type = AudioEngine;
  explicit PlayerReadout(SharedCells cells) : cells_(std::move(cells)) {}
  // The snapshot, with the end-of-track rule: an end is reported by one snapshot only, and never
  // for a playback that a start or stop has meanwhile retired.
  PlayerState state() const;
  // A copy of the levels; asking keeps the analysis running for about a second.
  std::vector<float> spectrum() const;

 private:
  SharedCells cells_;
};

class AudioEngine {
 public:
  AudioEngine(SharedCells cells, PlaybackLauncher launcher);

  void start_playback(const PlaybackSource& source, std::optional<double> start_at, uint32_t start_offset_ms);
  // The process's start-up demo, which the page pauses as soon as it has read its tags: started
  // paused when nothing has played before, so none of it is heard, and later resumed from its
  // first sample. After an earlier playback it starts as any other.
  void start_startup_demo(const PlaybackSource& source);
  void stop_playback();
  void seek_seconds(double seconds);
  void pause() { cells_->player_shared.set_playing(false); }
  void resume() { cells_->player_shared.set_playing(true); }
  PlayerState player_state_snapshot() const { return readout_.state(); }
  std::vector<float> spectrum_snapshot() const { return readout_.spectrum(); }
  const PlayerReadout& readout() const { return readout_; }
  void set_volume(float volume);
  void set_preamp(float db);
  void set_eq_band(uint64_t index, float gain_db);
  bool set_vocal_removal(bool enabled);

  const SharedCells& cells() const { return cells_; }

 private:
  // Starts a new generation: what the old playback queued is dropped and its pump wakes to end.
  uint64_t retire_playback(uint32_t start_offset_ms, bool keep_duration);
  void begin_playback(const PlaybackSource& source, std::optional<double> start_at, uint32_t start_offset_ms,
                      bool play);

  std::optional<PlaybackSource> current_source_;
  SharedCells cells_;
  PlaybackLauncher launcher_;
  PlayerReadout readout_;
};

// Builds the cells, starts "vevozodid-output" on PulseAudio and waits up to a second for its
// report; without a usable output the engine runs silently after a warning. Has no failure of its
// own: the error side exists for start-up, which treats any as fatal.
std::expected<std::shared_ptr<AudioEngine>, std::string> create_audio_engine();
// The same with a chosen backend and playback threads (tests).
std::shared_ptr<AudioEngine> create_audio_engine_with(std::unique_ptr<OutputBackend> backend,
                                                      PlaybackLauncher launcher);

// The decoder and pump threads of a real playback.
void launch_playback_threads(const SharedCells& cells, PlaybackStart start);

}  // namespace vz::audio
