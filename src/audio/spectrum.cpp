#include "audio/spectrum.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

namespace vz::audio {

void SpectrumAnalyser::prepare(size_t n, size_t bands) {
  if (n != n_) {
    plan_.reset(kiss_fft_alloc(static_cast<int>(n), 0, nullptr, nullptr));
    window_.resize(n);
    const float denom = static_cast<float>(n - 1);
    for (size_t i = 0; i < n; ++i) window_[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / denom);
    in_.resize(n);
    out_.resize(n);
    n_ = n;
    bands_ = 0;  // the edges depend on n
  }
  if (bands != bands_) {
    const size_t half = n / 2;
    const float h = static_cast<float>(half);
    lo_.resize(bands);
    hi_.resize(bands);
    for (size_t k = 1; k <= bands; ++k) {
      size_t lo = static_cast<size_t>(std::floor(std::pow(h, static_cast<float>(k - 1) / static_cast<float>(bands))));
      if (lo == 0) lo = 1;  // bin 0, the constant component, is never used
      size_t hi = static_cast<size_t>(std::ceil(std::pow(h, static_cast<float>(k) / static_cast<float>(bands))));
      lo_[k - 1] = lo;
      hi_[k - 1] = std::clamp(hi, lo + 1, half);
    }
    bands_ = bands;
  }
}

void SpectrumAnalyser::compute(std::span<const float> samples, std::span<float> levels) {
  const size_t n = samples.size();
  const size_t bands = levels.size();
  std::fill(levels.begin(), levels.end(), 0.0f);
  if (n <= 3 || bands == 0) return;
  prepare(n, bands);
  for (size_t i = 0; i < n; ++i) in_[i] = {samples[i] * window_[i], 0.0f};
  kiss_fft(plan_.get(), in_.data(), out_.data());
  const float scale = static_cast<float>(n) * 0.25f;
  for (size_t k = 0; k < bands; ++k) {
    float peak = 0.0f;
    for (size_t j = lo_[k]; j < hi_[k]; ++j) peak = std::max(peak, std::sqrt(out_[j].r * out_[j].r + out_[j].i * out_[j].i));
    levels[k] = std::min(std::sqrt(peak / scale), 1.0f);
  }
}

bool decay_into(std::vector<float>& shown, const std::vector<float>& fresh) {
  bool changed = false;
  for (size_t i = 0; i < shown.size() && i < fresh.size(); ++i) {
    // The larger of the fresh level and the decayed one: a fresh level a rounding error below the
    // shown one (a steady tone) is kept, not dropped by 40 %. A NaN decays.
    const float decayed = shown[i] * 0.6f;
    const float next = fresh[i] > decayed ? fresh[i] : decayed;
    // Compared as bits: a level stuck at the smallest subnormal (0.6 of it rounds back to it) or
    // at NaN no longer changes either.
    if (std::bit_cast<uint32_t>(next) != std::bit_cast<uint32_t>(shown[i])) changed = true;
    shown[i] = next;
  }
  return changed;
}

bool spectrum_asked_for(const EngineCells& cells, int64_t now_ms) {
  const int64_t asked = cells.spectrum_asked_ms.load();
  return asked != 0 && now_ms - asked < kSpectrumAskedForMs;
}

SpectrumCycle spectrum_cycle(EngineCells& cells, SpectrumAnalyser& analyser, std::vector<float>& ring,
                             std::vector<float>& fresh, int64_t now_ms) {
  SpectrumCycle cycle{.playing = cells.player_shared.playing.load(), .asked_ms = cells.spectrum_asked_ms.load()};
  cycle.analysed = cycle.playing && spectrum_asked_for(cells, now_ms);
  if (cycle.analysed) {
    // The window ends at what is being heard, not at what the device was last handed.
    const size_t lag = taken_frames(cells).unheard;
    {
      std::lock_guard lock(cells.analysis_ring.mutex);
      cells.analysis_ring.value.copy_into(ring, lag);
    }
    analyser.compute(ring, fresh);
  } else {
    std::fill(fresh.begin(), fresh.end(), 0.0f);
  }
  std::lock_guard lock(cells.spectrum_bands.mutex);
  cycle.changed = decay_into(cells.spectrum_bands.value, fresh);
  return cycle;
}

void run_spectrum_loop(SharedCells cells) {
  // Reserved once: the device callback takes the ring's lock, so nothing allocates while holding it.
  std::vector<float> ring;
  ring.reserve(AnalysisRing::kCapacity);
  std::vector<float> fresh(kSpectrumBands, 0.0f);
  SpectrumAnalyser analyser;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    const SpectrumCycle cycle = spectrum_cycle(*cells, analyser, ring, fresh, steady_now_ms());
    // Fully decayed with nothing to analyse: every further cycle would write the same levels, so
    // the thread sleeps until playback starts again or the levels are asked for. Unasked, the
    // levels decay as they would while paused, and nothing reads them meanwhile.
    if (cycle.changed || cycle.analysed) continue;
    if (!cycle.playing) cells->player_shared.playing.wait(false);
    else cells->spectrum_asked_ms.wait(cycle.asked_ms);
  }
}

}  // namespace vz::audio
