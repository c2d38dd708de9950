#include "audio/engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "audio/pulse_output.hpp"
#include "audio/spectrum.hpp"
#include "common/log.hpp"
#include "common/runtime.hpp"

namespace vz::audio {

namespace {

std::shared_ptr<OutputLink> output_link(EngineCells& cells) {
  std::lock_guard lock(cells.output_link.mutex);
  return cells.output_link.value;
}

}  // namespace

TakenFrames taken_frames(EngineCells& cells) {
  TakenFrames frames{.taken = cells.frames_played.load()};
  const uint64_t silence = cells.silence_written.load();
  const auto link = output_link(cells);
  if (!link) return frames;
  const uint64_t unplayed = link->unplayed_frames();
  frames.unheard = std::min(unplayed > silence ? unplayed - silence : 0, frames.taken);
  return frames;
}

void notify_samples_ready(EngineCells& cells) {
  if (!cells.output_waiting.load() || !cells.output_waiting.exchange(false)) return;
  if (const auto link = output_link(cells)) link->samples_ready();
}

int64_t steady_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

AudioEngine::AudioEngine(SharedCells cells, PlaybackLauncher launcher)
    : cells_(std::move(cells)), launcher_(std::move(launcher)), readout_(cells_) {}

void AudioEngine::start_playback(const PlaybackSource& source, std::optional<double> start_at,
                                 uint32_t start_offset_ms) {
  begin_playback(source, start_at, start_offset_ms, true);
}

void AudioEngine::start_startup_demo(const PlaybackSource& source) {
  begin_playback(source, std::nullopt, 0, cells_->generation.load() != 0);
}

void AudioEngine::begin_playback(const PlaybackSource& source, std::optional<double> start_at,
                                 uint32_t start_offset_ms, bool play) {
  EngineCells& c = *cells_;
  const uint64_t generation = retire_playback(start_offset_ms, start_at.has_value());
  current_source_ = source;
  launcher_(cells_, PlaybackStart{source, start_at, generation});
  if (play) c.player_shared.set_playing(true);
}

void AudioEngine::stop_playback() {
  retire_playback(0, true);
  cells_->player_shared.set_playing(false);
}

uint64_t AudioEngine::retire_playback(uint32_t start_offset_ms, bool keep_duration) {
  EngineCells& c = *cells_;
  c.position_epoch.fetch_add(1);
  const uint64_t generation = c.generation.fetch_add(1) + 1;
  {
    // The counter is the callback's too: it counts what it takes under this lock.
    std::lock_guard lock(c.sample_queue.mutex);
    c.sample_queue.value.clear_for(generation);
    c.frames_played.store(0);
    c.start_offset_ms.store(start_offset_ms);  // under the lock a decoder's landing takes too
  }
  c.queue_room.cv.notify_all();  // a pump of the retired playback ends
  if (!keep_duration) c.duration_ms.store(0);
  c.position_epoch.fetch_add(1);
  // The callback writes nothing of the new playback before its first sample, so once the device
  // has dropped what it holds, the next thing heard is the new playback (or nothing, after a stop).
  if (const auto link = output_link(c)) link->discard();
  return generation;
}

void AudioEngine::seek_seconds(double seconds) {
  if (!current_source_) return;
  const double s = (std::isnan(seconds) || seconds < 0) ? 0.0 : seconds;
  const double ms = std::min(std::trunc(s * 1000.0), 4294967295.0);
  const PlaybackSource source = *current_source_;
  start_playback(source, s, static_cast<uint32_t>(ms));
}

namespace {

// The counters the position is made of, read as one: never the frames of one playback with the
// offset of the next.
struct PositionCounters {
  uint64_t generation;
  TakenFrames frames;
  uint32_t start_offset_ms;
  uint32_t duration_ms;
};

PositionCounters read_position(EngineCells& c) {
  for (;;) {
    const uint64_t epoch = c.position_epoch.load();
    if (epoch % 2 == 0) {
      PositionCounters read{c.generation.load(), taken_frames(c), c.start_offset_ms.load(), c.duration_ms.load()};
      if (c.position_epoch.load() == epoch) return read;
    }
    std::this_thread::yield();  // a start or stop is between its two steps
  }
}

}  // namespace

PlayerState PlayerReadout::state() const {
  EngineCells& c = *cells_;
  PlayerState st;
  {
    std::lock_guard lock(c.eq_bands.mutex);
    for (size_t i = 0; i < kBandCount; ++i) st.eq_bands[i] = c.eq_bands.value[i].gain_db;
  }
  const uint64_t rate = std::max<uint64_t>(c.device_rate.load(), 1);
  // The position is what has been heard: the frames taken less those the device still holds.
  const PositionCounters counters = read_position(c);
  uint64_t position = counters.frames.heard() * 1000 / rate + counters.start_offset_ms;
  if (counters.duration_ms != 0) position = std::min<uint64_t>(position, counters.duration_ms);
  const auto position_ms = static_cast<uint32_t>(position);

  const uint64_t generation = counters.generation;
  if (generation != 0 && generation == c.finished_generation.load() && c.player_shared.playing.load()) {
    std::lock_guard lock(c.sample_queue.mutex);
    // The end is the device's: its last samples heard, not only taken. A start or stop moves the
    // generation before it takes this lock, so an end read here belongs to the playback still
    // current; and of snapshots racing for one end, the one that clears the flag reports it.
    bool was_playing = true;
    if (c.generation.load() == generation && c.sample_queue.value.empty() && counters.frames.unheard == 0 &&
        c.player_shared.playing.compare_exchange_strong(was_playing, false)) {
      c.player_shared.playing.notify_all();
      st.finished = true;
    }
  }
  st.duration_seconds = c.duration_ms.load() / 1000.0;
  st.is_playing = c.player_shared.playing.load();
  {
    std::lock_guard lock(c.volume.mutex);
    st.volume = c.volume.value;
  }
  st.position_seconds = position_ms / 1000.0;
  return st;
}

std::vector<float> PlayerReadout::spectrum() const {
  EngineCells& c = *cells_;
  const int64_t now = steady_now_ms();
  // Stored and woken once a millisecond at most: the thread waits for a change of the value.
  if (c.spectrum_asked_ms.exchange(now) != now) c.spectrum_asked_ms.notify_all();
  std::lock_guard lock(c.spectrum_bands.mutex);
  return c.spectrum_bands.value;
}

void AudioEngine::set_volume(float volume) {
  std::lock_guard lock(cells_->volume.mutex);
  cells_->volume.value = std::clamp(volume, 0.0f, 1.0f);
}

void AudioEngine::set_preamp(float db) {
  std::lock_guard lock(cells_->preamp_db.mutex);
  cells_->preamp_db.value = std::clamp(db, -12.0f, 12.0f);
}

void AudioEngine::set_eq_band(uint64_t index, float gain_db) {
  if (index >= kBandCount) return;
  std::lock_guard lock(cells_->eq_bands.mutex);
  cells_->eq_bands.value[index].gain_db = std::clamp(gain_db, -12.0f, 12.0f);
}

bool AudioEngine::set_vocal_removal(bool enabled) {
  cells_->vocal_removal.store(enabled);
  return cells_->vocal_removal.load();
}

std::shared_ptr<AudioEngine> create_audio_engine_with(std::unique_ptr<OutputBackend> backend,
                                                      PlaybackLauncher launcher) {
  auto cells = std::make_shared<EngineCells>();
  OutputReport report;
  auto answer = report.get_future();
  std::string failure;
  try {
    spawn_thread("vevozodid-output", [backend = std::shared_ptr<OutputBackend>(std::move(backend)),
                                      report = std::make_shared<OutputReport>(std::move(report)), cells]() mutable {
      run_output_thread(std::move(backend), std::move(*report), cells);
    }).detach();
    if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
      failure = "receiving on a closed channel";
    } else if (auto r = answer.get(); !r) {
      failure = r.error();
    }
  } catch (const std::future_error&) {
    failure = "receiving on a closed channel";  // the thread ended without a report
  } catch (const BrokenInvariant& e) {
    failure = e.what();
  }
  if (!failure.empty())
    log::target(log::kAudio)->warn("audio output unavailable — engine running in silent mode: {}", failure);
  try {
    spawn_thread("vevozodid-spectrum", [cells] { run_spectrum_loop(cells); }).detach();
  } catch (const BrokenInvariant&) {
    // Without the thread the levels simply stay at zero.
  }
  return std::make_shared<AudioEngine>(std::move(cells), std::move(launcher));
}

std::expected<std::shared_ptr<AudioEngine>, std::string> create_audio_engine() {
  return create_audio_engine_with(make_pulse_backend(), launch_playback_threads);
}

}  // namespace vz::audio
