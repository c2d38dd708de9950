#pragma once
// The spectrum: 32 band levels in [0, 1] from the newest mono output samples, about thirty times a
// second, rising at once and falling by 0.6 per cycle.
#include <cstddef>
#include <span>
#include <vector>

#include "audio/cells.hpp"

namespace vz::audio {

// Hann window, one FFT of exactly the samples' length, the peak magnitude per log-spaced band.
std::vector<float> compute_spectrum(std::span<const float> samples, size_t bands);

// One cycle's update of the shown levels: a higher new level replaces the old, else it decays.
void decay_into(std::vector<float>& shown, const std::vector<float>& fresh);

// The body of "vevozodid-spectrum"; never returns.
[[noreturn]] void run_spectrum_loop(SharedCells cells);

}  // namespace vz::audio
