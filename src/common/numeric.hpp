#pragma once
// Saturating float-to-integer conversions: out-of-range values clamp, NaN gives 0.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace vz {

template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F value) {
  if (std::isnan(value)) return 0;
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  // max() may round up to 2^bits in F; values at or above it saturate.
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  if (value <= lo) return std::numeric_limits<I>::min();
  if (value >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}

// Sample conversion used by 16-bit outputs and writers: scale by 32767 in float, truncate, saturate.
constexpr int16_t f32_to_i16(float sample) { return saturate_cast<int16_t>(sample * 32767.0f); }
constexpr float i16_to_f32(int16_t sample) { return static_cast<float>(sample) / 32767.0f; }

}  // namespace vz
