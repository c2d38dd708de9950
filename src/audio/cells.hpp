#pragma once
// The cells the engine shares with its threads: the output callback, the spectrum thread and each
// playback's decoder and pump. One structure held by reference count; each cell keeps its own lock.
//
// Lock order: the device callback holds `sample_queue` for a whole buffer and takes `volume`,
// `preamp_db` and `eq_bands` inside it, one at a time. No code holds one of those three while it
// takes `sample_queue`. `analysis_ring` and `spectrum_bands` are always taken alone.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/equalizer.hpp"
#include "audio/sample_queue.hpp"

namespace vz::audio {

inline constexpr size_t kSpectrumBands = 32;

template <class T>
struct Guarded {
  mutable std::mutex mutex;
  T value;
};

struct PlayerShared {
  std::atomic<bool> playing{false};
  // Wakes the output thread, which pauses the device stream while nothing plays.
  void set_playing(bool on) {
    playing.store(on);
    playing.notify_all();
  }
};

// A pump waits here while the sample queue is full. Its fields are guarded by the queue's mutex:
// a waiting pump sets `waiting` and `wake_at`; the device callback, once the queue holds no more
// than `wake_at` samples, clears `waiting` and wakes it. Starting or stopping a playback wakes
// every waiter, so a retired pump ends.
struct QueueRoom {
  std::condition_variable cv;
  bool waiting = false;
  size_t wake_at = 0;
};

// What the engine's threads may ask of the running output device.
class OutputLink {
 public:
  virtual ~OutputLink() = default;
  // Frames handed to the device and not yet played (the stream's latency).
  virtual uint64_t unplayed_frames() = 0;
  // Drops everything the device holds unplayed. A start, seek or stop calls it once the queue has
  // been emptied for the new playback, so nothing of the old one is heard after it.
  virtual void discard() = 0;
  // The device waits for a new playback's first samples (`output_waiting`) and the queue now
  // holds some: it takes them now rather than at its next request.
  virtual void samples_ready() = 0;
};

struct EngineCells {
  PlayerShared player_shared;
  Guarded<SampleQueue> sample_queue;
  QueueRoom queue_room;
  Guarded<float> volume{.value = 0.8f};
  Guarded<float> preamp_db{.value = 0.0f};
  Guarded<EqBands> eq_bands{.value = default_eq_bands()};
  std::atomic<uint32_t> device_rate{0};
  std::atomic<uint32_t> device_channels{0};
  std::atomic<uint64_t> frames_played{0};
  std::atomic<uint32_t> start_offset_ms{0};
  std::atomic<uint32_t> duration_ms{0};
  std::atomic<uint64_t> generation{0};
  std::atomic<uint64_t> finished_generation{0};
  // Odd while a start or stop resets the counters the position is made of: a reader off the
  // strand reads them again until it sees one even value before and after.
  std::atomic<uint64_t> position_epoch{0};
  Guarded<AnalysisRing> analysis_ring;
  Guarded<std::vector<float>> spectrum_bands{.value = std::vector<float>(kSpectrumBands, 0.0f)};
  // When the levels were last asked for, in milliseconds of the steady clock (0: never); the
  // spectrum thread analyses only while they are asked for.
  std::atomic<int64_t> spectrum_asked_ms{0};
  std::atomic<bool> vocal_removal{false};
  // Set by the output thread once its stream runs.
  Guarded<std::shared_ptr<OutputLink>> output_link;
  // Frames of silence the callback has written since the newest sample it took from the queue.
  std::atomic<uint64_t> silence_written{0};
  // Set by the callback when it left part of the device's request unwritten because a new
  // playback's samples had not come yet; whoever queues samples then tells the output.
  std::atomic<bool> output_waiting{false};
};

// Frames of the current playback taken by the callback, and how many of those are not yet heard:
// what the device still holds, less the silence written after the newest sample, and never more
// than were taken. The count taken is read first and silence before the device, so a buffer
// written meanwhile can only make the unheard part larger: the position lags, never leads, and the
// end is never reported early.
struct TakenFrames {
  uint64_t taken = 0;
  uint64_t unheard = 0;
  uint64_t heard() const { return taken - unheard; }
};
TakenFrames taken_frames(EngineCells& cells);

// Hands the output the samples it waits for, if it does; called without the queue's lock.
void notify_samples_ready(EngineCells& cells);

using SharedCells = std::shared_ptr<EngineCells>;

// How long the spectrum is analysed after its levels were last asked for.
inline constexpr int64_t kSpectrumAskedForMs = 1000;
// Milliseconds of the steady clock, as `spectrum_asked_ms` holds them.
int64_t steady_now_ms();

}  // namespace vz::audio
