#pragma once
// The per-buffer work of the output device: queue, preamp, equaliser, volume, vocal removal, the
// frames counter and the analysis ring. Runs on the device's own thread, so it never allocates,
// blocks on I/O or logs; its only waits are the cells' short locks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/cells.hpp"
#include "audio/equalizer.hpp"

namespace vz::audio {

// What the callback owns: the filters with their running state and the gains they were built from.
struct RenderState {
  FilterBank bank;
  EqGains cached_gains{};
  size_t channels = 1;
  float sample_rate = 0;
  std::vector<float> mono;  // capacity for max_frames values, reused every buffer
  size_t max_frames = 0;
  uint64_t generation = 0;  // the playback of the queue at the last buffer
  // Every band at 0 dB and the filters' tails died away: the signal passes them by, as a flat
  // filter passes it, and their state is kept as if it had run (the last two inputs per channel).
  bool flat = false;
  std::vector<std::array<float, 2>> recent;  // per channel: the newest input, the one before
  // That playback has not yet filled a whole request: only its own samples are written, no
  // silence ahead of or between them.
  bool priming = false;
};

// Builds the bank from `bands`; buffers passed to render must hold at most `max_frames` frames.
RenderState make_render_state(const EqBands& bands, float sample_rate, size_t channels, size_t max_frames);

// `out` holds whole frames of `state.channels` samples, at most `state.max_frames` of them. Answers
// how many samples were written at its start: all of them while playing, except while a new
// playback primes the device, and none while paused or stopped (nothing is taken, and the filters
// stand still). A priming playback writes only its queued samples (none before the first ones
// come) and sets `output_waiting`, until a request is filled whole or the playback's decoding has
// ended; the device hears the new playback from its first sample on.
size_t render_f32(RenderState& state, EngineCells& cells, std::span<float> out);
size_t render_i16(RenderState& state, EngineCells& cells, std::span<int16_t> out);

// Appends to the ring, keeping its newest 2048 values.
void push_analysis(EngineCells& cells, std::span<const float> mono);

}  // namespace vz::audio
