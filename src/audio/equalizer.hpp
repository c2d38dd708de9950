#pragma once
// The ten-band peaking equaliser: band records, biquad coefficients, the per-channel filter bank
// and the built-in presets. All arithmetic is in 32-bit floats.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vz::audio {

inline constexpr size_t kBandCount = 10;

struct EqBand {
  float freq_hz;
  float q;
  float gain_db;
};

using EqBands = std::array<EqBand, kBandCount>;
using EqGains = std::array<float, kBandCount>;

// 31 Hz to 16 kHz, Q 0.707, 0 dB.
EqBands default_eq_bands();

struct BiquadCoefficients {
  float a1, a2, b0, b1, b2;
};

// Peaking biquad of the RBJ cookbook. A band the formula refuses (above Nyquist, negative Q) gets a
// flat 1 kHz band instead; a refused flat band is a broken invariant.
BiquadCoefficients band_coefficients(float fs, const EqBand& band);

// Direct form 1 with its running state.
struct BandFilter {
  float y1 = 0, y2 = 0, x1 = 0, x2 = 0;
  BiquadCoefficients c{};

  float step(float x) {
    const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

using ChannelFilters = std::array<BandFilter, kBandCount>;
using FilterBank = std::vector<ChannelFilters>;

FilterBank build_filter_bank(const EqBands& bands, float fs, size_t channels);

struct EqPreset {
  std::string_view name;
  EqGains bands_db;
};

inline constexpr size_t kPresetCount = 25;
const std::array<EqPreset, kPresetCount>& eq_presets();

// The first preset whose name equals `name` byte for byte once ASCII letters are lower-cased.
const EqPreset* find_preset(std::string_view name);

}  // namespace vz::audio
