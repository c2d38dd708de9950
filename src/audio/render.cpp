#include "audio/render.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "common/numeric.hpp"

namespace vz::audio {

RenderState make_render_state(const EqBands& bands, float sample_rate, size_t channels, size_t max_frames) {
  RenderState s;
  s.channels = std::max<size_t>(channels, 1);
  s.sample_rate = sample_rate;
  s.bank = build_filter_bank(bands, sample_rate, s.channels);
  for (size_t i = 0; i < kBandCount; ++i) s.cached_gains[i] = bands[i].gain_db;
  s.recent.assign(s.channels, {0.0f, 0.0f});
  s.max_frames = max_frames;
  s.mono.reserve(max_frames);
  return s;
}

void push_analysis(EngineCells& cells, std::span<const float> mono) {
  std::lock_guard lock(cells.analysis_ring.mutex);
  for (float v : mono) cells.analysis_ring.value.push(v);
}

namespace {

// Recomputes the coefficients in place when a gain moved; the filters keep their state.
void follow_gains(RenderState& s, EngineCells& cells) {
  std::lock_guard lock(cells.eq_bands.mutex);
  const EqBands& bands = cells.eq_bands.value;
  bool changed = false;
  for (size_t i = 0; i < kBandCount; ++i)
    if (!(bands[i].gain_db == s.cached_gains[i])) changed = true;  // NaN counts as changed
  if (!changed) return;
  s.flat = false;
  for (size_t i = 0; i < kBandCount; ++i) {
    const BiquadCoefficients c = band_coefficients(s.sample_rate, bands[i]);
    for (auto& channel : s.bank) channel[i].c = c;
    s.cached_gains[i] = bands[i].gain_db;
  }
}

// A band whose tail is at most this far from its input counts as settled (-120 dB of full scale).
constexpr float kSettled = 1e-6f;

// Whether the filters may be passed by from now on: all at 0 dB, and each one's last outputs
// within kSettled of its last inputs, so that leaving them out changes nothing one could hear.
bool may_pass_filters(const RenderState& s) {
  for (float gain : s.cached_gains)
    if (gain != 0.0f) return false;
  for (const ChannelFilters& channel : s.bank)
    for (const BandFilter& f : channel)
      if (!(std::fabs(f.y1 - f.x1) <= kSettled && std::fabs(f.y2 - f.x2) <= kSettled)) return false;
  return true;
}

// After a buffer that passed the filters by: each holds the state a flat filter would have.
void keep_flat_state(RenderState& s) {
  for (size_t c = 0; c < s.bank.size(); ++c)
    for (BandFilter& f : s.bank[c]) {
      f.x1 = f.y1 = s.recent[c][0];
      f.x2 = f.y2 = s.recent[c][1];
    }
}

// Subnormal floats cost a hundred times a normal one on x86: a decaying filter tail reaches them
// within a second of silence. Flush-to-zero and denormals-are-zero hold for one buffer on the
// device's thread, which also runs the sound server's client code, so the old mode comes back.
class SubnormalsOff {
 public:
#if defined(__SSE__)
  SubnormalsOff() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~SubnormalsOff() { _mm_setcsr(saved_); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#endif
};

float to_f32(float v, float volume) { return v * volume; }
int16_t to_i16(float v, float volume) { return f32_to_i16(std::clamp(v * volume, -1.0f, 1.0f)); }

void remove_vocals(std::span<float> out, size_t channels) {
  for (size_t f = 0; f + channels <= out.size(); f += channels) {
    const float v = (out[f] - out[f + 1]) * 0.5f;
    std::fill_n(out.begin() + f, channels, v);
  }
}

void remove_vocals(std::span<int16_t> out, size_t channels) {
  for (size_t f = 0; f + channels <= out.size(); f += channels) {
    const int32_t diff = int32_t{out[f]} - int32_t{out[f + 1]};
    std::fill_n(out.begin() + f, channels, static_cast<int16_t>(diff / 2));
  }
}

// How much of a buffer of `samples` a priming playback fills: what is queued, in whole frames.
// Answers `samples` once it fills it whole or its decoding is over, which ends the priming.
size_t primed_samples(RenderState& s, EngineCells& cells, const SampleQueue& queue, size_t samples) {
  if (cells.finished_generation.load() == s.generation) {
    s.priming = false;  // nothing more will come: its end plays out as any other
    return samples;
  }
  const size_t queued = queue.size() / s.channels * s.channels;
  if (queued >= samples) {
    s.priming = false;
    return samples;
  }
  cells.output_waiting.store(true);
  return queued;
}

template <class Sample, class Write>
size_t render(RenderState& s, EngineCells& cells, std::span<Sample> out, Write write) {
  const size_t channels = s.channels;
  size_t taken = 0;
  bool wake_pump = false;
  s.mono.clear();
  {
    std::lock_guard queue_lock(cells.sample_queue.mutex);
    SampleQueue& queue = cells.sample_queue.value;
    if (queue.generation() != s.generation) {
      s.generation = queue.generation();
      s.priming = true;
      cells.silence_written.store(0);
    }
    // Paused or stopped, nothing is written and the request stays open for the resume: the device
    // may still ask between the pause and its stream's stop, and whatever it was handed then
    // would play ahead of the resumed sound. The filters keep their state, so the sound goes on
    // from the next frame as if it had never stopped.
    if (!cells.player_shared.playing.load()) return 0;
    float volume, preamp_db;
    {
      std::lock_guard l(cells.volume.mutex);
      volume = cells.volume.value;
    }
    {
      std::lock_guard l(cells.preamp_db.mutex);
      preamp_db = cells.preamp_db.value;
    }
    const float preamp = std::pow(10.0f, preamp_db / 20.0f);
    follow_gains(s, cells);
    if (!s.flat && may_pass_filters(s)) {
      s.flat = true;
      for (size_t c = 0; c < s.bank.size(); ++c) s.recent[c] = {s.bank[c][0].x1, s.bank[c][0].x2};
    }
    const bool flat = s.flat;
    if (s.priming) out = out.first(primed_samples(s, cells, queue, out.size()));
    const size_t frames = out.size() / channels;
    SubnormalsOff subnormals_off;

    float sum = 0;
    for (size_t k = 0; k < out.size(); ++k) {
      const size_t c = k % channels;
      float x = 0;
      if (!queue.empty()) {
        x = queue.pop_front();
        ++taken;
      }
      x *= preamp;
      if (flat) {
        s.recent[c] = {x, s.recent[c][0]};
      } else {
        for (BandFilter& f : s.bank[c]) x = f.step(x);
      }
      sum += x;
      if (c == channels - 1) {
        if (s.mono.size() < s.mono.capacity()) s.mono.push_back(sum / static_cast<float>(channels));
        sum = 0;
      }
      out[k] = write(x, volume);
    }
    if (flat) keep_flat_state(s);
    // Counted under the queue's lock, which a start or stop takes to reset them.
    if (taken > 0) {
      cells.silence_written.store(frames - (taken + channels - 1) / channels);
      cells.frames_played.fetch_add(taken / channels);
    } else {
      cells.silence_written.fetch_add(frames);
    }
    QueueRoom& room = cells.queue_room;
    if (room.waiting && queue.size() <= room.wake_at) {
      room.waiting = false;
      wake_pump = true;
    }
  }
  if (wake_pump) cells.queue_room.cv.notify_all();
  if (channels > 1 && cells.vocal_removal.load()) remove_vocals(out, channels);
  if (taken > 0) push_analysis(cells, s.mono);
  return out.size();
}

}  // namespace

size_t render_f32(RenderState& state, EngineCells& cells, std::span<float> out) {
  return render(state, cells, out, to_f32);
}
size_t render_i16(RenderState& state, EngineCells& cells, std::span<int16_t> out) {
  return render(state, cells, out, to_i16);
}

}  // namespace vz::audio
