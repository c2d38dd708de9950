#pragma once
// The spectrum: 32 band levels in [0, 1] from the newest mono output samples, about thirty times a
// second, rising at once and falling by at most 0.6 per cycle.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <kissfft/kiss_fft.h>

#include "audio/cells.hpp"

namespace vz::audio {

// Hann window, one FFT of exactly the samples' length, the peak magnitude per log-spaced band;
// the window, FFT plan, buffers and band edges are kept from one call to the next, so after the
// first call of a length nothing is allocated.
class SpectrumAnalyser {
 public:
  // Writes levels.size() band levels.
  void compute(std::span<const float> samples, std::span<float> levels);

 private:
  void prepare(size_t n, size_t bands);
  size_t n_ = 0, bands_ = 0;
  struct PlanFree {
    void operator()(kiss_fft_cfg p) const { kiss_fft_free(p); }
  };
  std::unique_ptr<kiss_fft_state, PlanFree> plan_;
  std::vector<float> window_;
  std::vector<kiss_fft_cpx> in_, out_;
  std::vector<size_t> lo_, hi_;
};

// One cycle's update of the shown levels: each becomes the larger of the new level and the old one
// times 0.6, so a level rises at once and falls by 0.6 a cycle after a pause.
// Answers whether any level changed; once none does without playback, none ever will.
bool decay_into(std::vector<float>& shown, const std::vector<float>& fresh);

// Whether the levels were asked for within the last kSpectrumAskedForMs.
bool spectrum_asked_for(const EngineCells& cells, int64_t now_ms);

// One cycle of the spectrum thread at `now_ms`: the new levels analysed from the ring while
// something plays and the levels were asked for, else zeros; then decayed into the shown levels.
struct SpectrumCycle {
  bool playing = false;
  int64_t asked_ms = 0;  // the last ask as read by this cycle
  bool analysed = false;
  bool changed = false;  // some shown level changed
};
SpectrumCycle spectrum_cycle(EngineCells& cells, SpectrumAnalyser& analyser, std::vector<float>& ring,
                             std::vector<float>& fresh, int64_t now_ms);

// The body of "vevozodid-spectrum"; never returns. It analyses only while something plays and the
// levels are asked for; once they have decayed as far as they can otherwise, it waits for both
// instead of cycling.
[[noreturn]] void run_spectrum_loop(SharedCells cells);

}  // namespace vz::audio
