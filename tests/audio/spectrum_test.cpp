#include "audio/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vz::audio {
namespace {

// The levels of one analyser kept from call to call, as the spectrum loop keeps its own.
std::vector<float> compute_spectrum(std::span<const float> samples, size_t bands) {
  static SpectrumAnalyser analyser;
  std::vector<float> levels(bands, 0.0f);
  analyser.compute(samples, levels);
  return levels;
}

std::vector<float> sine_on_bin(size_t n, size_t bin, float amplitude) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * bin * i / n));
  return v;
}

// The band whose bins hold `bin` for an analysis of n samples, as the log-spaced edges fall.
size_t band_of(size_t n, size_t bin) {
  const float h = static_cast<float>(n / 2);
  for (size_t k = 1; k <= 32; ++k) {
    size_t lo = static_cast<size_t>(std::floor(std::pow(h, (k - 1) / 32.0f)));
    lo = std::max<size_t>(lo, 1);
    const size_t hi = std::clamp<size_t>(static_cast<size_t>(std::ceil(std::pow(h, k / 32.0f))), lo + 1, n / 2);
    if (bin >= lo && bin < hi) return k - 1;
  }
  return 99;
}

TEST(Spectrum, OnBinSinesLandInTheirBandAtTheExpectedLevel) {
  for (size_t n : {2048u, 1000u}) {
    for (size_t bin : {5u, 40u, 300u}) {
      for (float a : {1.0f, 0.25f}) {
        const auto levels = compute_spectrum(sine_on_bin(n, bin, a), 32);
        const size_t band = band_of(n, bin);
        SCOPED_TRACE(testing::Message() << n << " samples, bin " << bin << ", amplitude " << a);
        ASSERT_LT(band, 32u);
        EXPECT_NEAR(levels[band], std::sqrt(a), 0.03);  // a full-scale sine on a bin reads about 1
        for (size_t k = 0; k < 32; ++k) {
          EXPECT_LE(levels[k], 1.0f);
          if (k + 2 < band || k > band + 2) EXPECT_LT(levels[k], 0.35f) << k;
        }
      }
    }
  }
  // With 2048 samples the three lowest bands all read bin 1.
  const auto low = compute_spectrum(sine_on_bin(2048, 1, 1.0f), 32);
  EXPECT_EQ(low[0], low[1]);
  EXPECT_EQ(low[1], low[2]);
  EXPECT_GT(low[0], 0.5f);
}

TEST(Spectrum, TooFewSamplesOrNoBandsGiveZeros) {
  EXPECT_EQ(compute_spectrum(std::vector<float>{1, -1, 1}, 32), std::vector<float>(32, 0.0f));
  EXPECT_TRUE(compute_spectrum(sine_on_bin(64, 3, 1), 0).empty());
  EXPECT_EQ(compute_spectrum(std::vector<float>(2048, 0.0f), 32), std::vector<float>(32, 0.0f));
  const auto loud = compute_spectrum(sine_on_bin(2048, 100, 50.0f), 32);
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 1.0f);
}

TEST(Spectrum, LevelsRiseAtOnceAndDecayByPointSix) {
  std::vector<float> shown(32, 0.0f);
  std::vector<float> fresh(32, 0.0f);
  fresh[4] = 1.0f;
  fresh[5] = NAN;
  decay_into(shown, fresh);
  EXPECT_EQ(shown[4], 1.0f);
  EXPECT_EQ(shown[5], 0.0f);
  const std::vector<float> silence(32, 0.0f);
  decay_into(shown, silence);
  EXPECT_FLOAT_EQ(shown[4], 0.6f);
  for (int i = 0; i < 9; ++i) decay_into(shown, silence);
  EXPECT_NEAR(shown[4], 0.006, 0.0001);
}

}  // namespace
}  // namespace vz::audio
