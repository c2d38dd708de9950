#include "audio/spectrum.hpp"

#include <kissfft/kiss_fft.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace vz::audio {

std::vector<float> compute_spectrum(std::span<const float> samples, size_t bands) {
  const size_t n = samples.size();
  std::vector<float> levels(bands, 0.0f);
  if (n <= 3 || bands == 0) return levels;

  std::vector<kiss_fft_cpx> in(n), out(n);
  const float denom = static_cast<float>(n - 1);
  for (size_t i = 0; i < n; ++i) {
    const float w = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / denom);
    in[i] = {samples[i] * w, 0.0f};
  }
  std::unique_ptr<std::remove_pointer_t<kiss_fft_cfg>, decltype(&kiss_fft_free)> cfg(
      kiss_fft_alloc(static_cast<int>(n), 0, nullptr, nullptr), &kiss_fft_free);
  kiss_fft(cfg.get(), in.data(), out.data());

  const size_t half = n / 2;
  const float h = static_cast<float>(half);
  const float scale = static_cast<float>(n) * 0.25f;
  for (size_t k = 1; k <= bands; ++k) {
    size_t lo = static_cast<size_t>(std::floor(std::pow(h, static_cast<float>(k - 1) / static_cast<float>(bands))));
    if (lo == 0) lo = 1;  // bin 0, the constant component, is never used
    size_t hi = static_cast<size_t>(std::ceil(std::pow(h, static_cast<float>(k) / static_cast<float>(bands))));
    hi = std::clamp(hi, lo + 1, half);
    float peak = 0.0f;
    for (size_t j = lo; j < hi; ++j) peak = std::max(peak, std::sqrt(out[j].r * out[j].r + out[j].i * out[j].i));
    levels[k - 1] = std::min(std::sqrt(peak / scale), 1.0f);
  }
  return levels;
}

void decay_into(std::vector<float>& shown, const std::vector<float>& fresh) {
  for (size_t i = 0; i < shown.size() && i < fresh.size(); ++i)
    shown[i] = fresh[i] > shown[i] ? fresh[i] : shown[i] * 0.6f;  // a NaN decays too
}

void run_spectrum_loop(SharedCells cells) {
  // Reserved once: the device callback takes the ring's lock, so nothing allocates while holding it.
  std::vector<float> ring;
  ring.reserve(AnalysisRing::kCapacity);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    std::vector<float> fresh(kSpectrumBands, 0.0f);
    if (cells->player_shared.playing.load()) {
      {
        std::lock_guard lock(cells->analysis_ring.mutex);
        cells->analysis_ring.value.copy_into(ring);
      }
      fresh = compute_spectrum(ring, kSpectrumBands);
    }
    std::lock_guard lock(cells->spectrum_bands.mutex);
    decay_into(cells->spectrum_bands.value, fresh);
  }
}

}  // namespace vz::audio
