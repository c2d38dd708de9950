#pragma once
// The spectrum: 32 band levels in [0, 1] from the newest mono output samples, about thirty times a
// second, rising at once and falling by at most 0.6 per cycle.
#include <cstddef>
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

// The body of "vevozodid-spectrum"; never returns. Once the levels have decayed as far as they
// can while nothing plays, it waits for playback instead of cycling.
[[noreturn]] void run_spectrum_loop(SharedCells cells);

}  // namespace vz::audio
