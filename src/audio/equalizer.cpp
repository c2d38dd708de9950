/*
 * Turns band records into normalised peaking biquad coefficients, and copies one coefficient set
 * into a filter bank with a row of ten filters for each channel, every filter starting with zero
 * state. Holds the static preset table and its case-insensitive lookup.
 */
#include "audio/equalizer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/invariant.hpp"
#include "common/text.hpp"

namespace vz::audio {

EqBands default_eq_bands() {
  constexpr std::array<float, kBandCount> freqs{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  EqBands bands{};
  for (size_t i = 0; i < kBandCount; ++i) bands[i] = {freqs[i], 0.707f, 0.0f};
  return bands;
}

namespace {

constexpr float kTwoPi = 6.2831855f;

// Gives no coefficients when the centre frequency lies above half the sample rate or Q is
// negative.
std::optional<BiquadCoefficients> peaking(float fs, float f0, float q, float gain_db) {
  if (fs < 2.0f * f0 || q < 0.0f) return std::nullopt;
  // Amplitude from decibels over 40, so the peak gain is a squared: +6 dB gives a ≈ 1.41.
  const float a = std::pow(10.0f, gain_db / 40.0f);
  const float omega = kTwoPi * f0 / fs;
  const float alpha = std::sin(omega) / (2.0f * q);
  const float cos_w = std::cos(omega);
  const float b0 = 1.0f + alpha * a;
  const float b1 = -2.0f * cos_w;
  const float b2 = 1.0f - alpha * a;
  // Every term is divided by a0, so the stored set has a0 = 1 and the filter's step needs no
  // division.
  const float a0 = 1.0f + alpha / a;
  const float a1 = -2.0f * cos_w;
  const float a2 = 1.0f - alpha / a;
  // Field order follows the struct: a1, a2, b0, b1, b2.
  return BiquadCoefficients{a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0};
}

}  // namespace

BiquadCoefficients band_coefficients(float fs, const EqBand& band) {
  // Keeps the centre inside the band the formula accepts: at 44100 Hz a 30000 Hz band becomes
  // 22049 Hz.
  const float f0 = std::clamp(band.freq_hz, 1.0f, fs / 2.0f - 1.0f);
  const float q = band.q > 0.1f ? band.q : 0.1f;  // NaN fails the comparison and takes 0.1
  if (auto c = peaking(fs, f0, q, band.gain_db)) return *c;
  if (auto flat = peaking(fs, 1000.0f, 0.707f, 0.0f)) return *flat;
  broken_invariant("flat fallback coefficients");
}

// Each channel gets its own copy of the prototype, so channels keep separate filter histories.
FilterBank build_filter_bank(const EqBands& bands, float fs, size_t channels) {
  ChannelFilters proto{};
  for (size_t i = 0; i < kBandCount; ++i) proto[i].c = band_coefficients(fs, bands[i]);
  return FilterBank(channels, proto);
}

const std::array<EqPreset, kPresetCount>& eq_presets() {
  static const std::array<EqPreset, kPresetCount> table{{
      {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"Pop", {-1, 2, 4, 4, 1, -1, -2, -1, 1, 2}},
      {"Rock", {4, 3, 2, 0, -1, -1, 0, 2, 4, 5}},
      {"Jazz", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
      {"Classical", {4, 3, 2, 1, 0, 0, -1, -1, 1, 2}},
      {"Vocal", {-2, -1, 0, 2, 4, 4, 3, 1, 0, -1}},
      {"Bass Boost", {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}},
      {"Treble Boost", {0, 0, 0, 0, 0, 0, 2, 4, 5, 6}},
      {"Dance", {4, 5, 4, 1, 0, -1, 1, 3, 4, 4}},
      {"Electronic", {3, 4, 1, 0, -1, 1, 0, 1, 4, 5}},
      {"Acoustic", {4, 3, 2, 1, 1, 1, 1, 2, 3, 3}},
      {"Spoken Word", {-3, -2, 0, 2, 3, 3, 2, 1, -1, -2}},
      {"Club", {0, 0, 2, 3, 3, 3, 2, 0, 0, 0}},
      {"Full Bass", {7, 7, 7, 4, 1, -1, -2, -3, -3, -3}},
      {"Full Treble", {-4, -4, -4, -2, 1, 4, 7, 8, 8, 9}},
      {"Full Bass & Treble", {6, 5, 3, 0, -2, -1, 1, 4, 6, 7}},
      {"Headphones", {4, 5, 2, -1, -1, 1, 2, 3, 5, 6}},
      {"Large Hall", {6, 6, 3, 3, 0, -2, -2, -2, 0, 0}},
      {"Live", {-2, 0, 2, 3, 3, 3, 2, 1, 1, 1}},
      {"Party", {5, 5, 0, 0, 0, 0, 0, 0, 5, 5}},
      {"Reggae", {0, 0, 0, -2, 0, 3, 4, 0, 0, 0}},
      {"Ska", {-1, -2, -2, 0, 2, 3, 4, 4, 3, 3}},
      {"Soft", {3, 1, 0, -1, 0, 2, 4, 5, 6, 7}},
      {"Soft Rock", {3, 2, 1, 0, -2, -2, -1, 0, 2, 4}},
      {"Techno", {5, 4, 0, -2, -2, 0, 3, 5, 5, 5}},
  }};
  return table;
}

// Returns a pointer into the static table, which lives for the whole process, or null when no name
// matches.
const EqPreset* find_preset(std::string_view name) {
  const std::string wanted = text::ascii_lower(name);
  for (const auto& preset : eq_presets())
    if (text::ascii_lower(preset.name) == wanted) return &preset;
  return nullptr;
}

}  // namespace vz::audio
