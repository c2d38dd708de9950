#pragma once
// The per-buffer work of the output device: queue, preamp, equaliser, volume, vocal removal, the
// frames counter and the analysis ring. Runs on the device's own thread, so it never allocates,
// blocks on I/O or logs; its only waits are the cells' short locks.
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
  bool settled = false;  // paused with every filter state at zero: a buffer is plain silence
  uint64_t generation = 0;   // the playback of the queue at the last buffer
  bool generation_heard = false;  // a sample of that playback has been written
};

// Builds the bank from `bands`; buffers passed to render must hold at most `max_frames` frames.
RenderState make_render_state(const EqBands& bands, float sample_rate, size_t channels, size_t max_frames);

// `out` holds whole frames of `state.channels` samples, at most `state.max_frames` of them.
// True when what the device holds from before should be dropped ahead of this buffer: the
// queue's playback changed (a start, seek or stop) or this buffer carries that playback's first
// samples, which then need not wait behind the silence written while it started.
bool render_f32(RenderState& state, EngineCells& cells, std::span<float> out);
bool render_i16(RenderState& state, EngineCells& cells, std::span<int16_t> out);

// Appends to the ring, keeping its newest 2048 values.
void push_analysis(EngineCells& cells, std::span<const float> mono);

}  // namespace vz::audio
