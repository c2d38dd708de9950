#include "audio/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vz::audio {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRate = 48000;

std::vector<float> levels_of(SpectrumAnalyser& analyser, std::span<const float> samples, size_t bands = 32) {
  std::vector<float> levels(bands, -1.0f);
  analyser.compute(samples, levels);
  return levels;
}

// `n` samples of a sine of `freq` Hz at 48 kHz, from sample `from` of a continuous tone.
std::vector<float> sine(size_t n, double freq, float amplitude, size_t from = 0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = amplitude * static_cast<float>(std::sin(2 * kPi * freq * double(from + i) / kRate));
  return v;
}

// The bins of band k (from 0) of 32 for an analysis of n samples: logarithmically spaced edges over
// bins 1 to n/2, the lower edge rounded down, the upper one up.
std::pair<size_t, size_t> band_bins(size_t n, size_t k) {
  const double half = double(n / 2);
  const size_t lo = std::max<size_t>(1, size_t(std::floor(std::exp(std::log(half) * double(k) / 32))));
  const size_t hi = std::clamp<size_t>(size_t(std::ceil(std::exp(std::log(half) * double(k + 1) / 32))), lo + 1, n / 2);
  return {lo, hi};
}

// A sine on the centre of bin b, seen through a Hann window, has its peak N/4·a on bin b and half
// of that on bins b ± 1; a band reads the square root of its largest bin over N/4.
double expected_level(size_t n, size_t k, size_t bin, float amplitude) {
  const auto [lo, hi] = band_bins(n, k);
  double peak = 0;
  if (bin >= lo && bin < hi) peak = amplitude;
  else if ((bin + 1 >= lo && bin + 1 < hi) || (bin >= lo + 1 && bin - 1 < hi)) peak = amplitude / 2;
  return std::min(1.0, std::sqrt(peak));
}

TEST(Spectrum, ATonesLevelLandsInTheBandsThatHoldItsBin) {
  struct Case {
    size_t n;
    size_t bin;
    float amplitude;
  };
  // 2048 samples: 23.4375 Hz a bin, so bins 1, 5, 64 and 427 are about 23 Hz, 117 Hz, 1.5 kHz and
  // 10 kHz. 1000 samples: a ring that is not full yet.
  const Case cases[] = {{2048, 1, 1.0f}, {2048, 5, 1.0f}, {2048, 64, 0.25f}, {2048, 427, 1.0f},
                        {2048, 300, 0.5f}, {1000, 7, 1.0f}, {1000, 200, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " samples, bin " << c.bin << ", amplitude " << c.amplitude);
    SpectrumAnalyser analyser;
    const double freq = double(c.bin) * kRate / double(c.n);
    const auto levels = levels_of(analyser, sine(c.n, freq, c.amplitude));
    for (size_t k = 0; k < 32; ++k) {
      const double want = expected_level(c.n, k, c.bin, c.amplitude);
      // Bins further away hold only the window's leakage.
      EXPECT_NEAR(levels[k], want, want > 0 ? 0.03 : 0.12) << "band " << k;
    }
  }
}

TEST(Spectrum, TooFewSamplesSilenceAndOverloadsAreBounded) {
  SpectrumAnalyser analyser;
  EXPECT_EQ(levels_of(analyser, std::vector<float>{1, -1, 1}), std::vector<float>(32, 0.0f));
  EXPECT_TRUE(levels_of(analyser, sine(64, 3 * kRate / 64, 1), 0).empty());
  EXPECT_EQ(levels_of(analyser, std::vector<float>(2048, 0.0f)), std::vector<float>(32, 0.0f));
  const auto loud = levels_of(analyser, sine(2048, 100 * kRate / 2048, 50.0f));
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 1.0f);
  // The same analyser, kept from call to call as the spectrum thread keeps it, follows a change of
  // length: a short window after a long one reads as a fresh analyser does.
  SpectrumAnalyser fresh;
  const auto short_tone = sine(1000, 7 * kRate / 1000, 1.0f);
  EXPECT_EQ(levels_of(analyser, short_tone), levels_of(fresh, short_tone));
}

TEST(Spectrum, LevelsRiseAtOnceAndFallByPointSixAfterAPause) {
  std::vector<float> shown(32, 0.0f);
  std::vector<float> fresh(32, 0.0f);
  fresh[4] = 1.0f;
  fresh[5] = NAN;
  fresh[6] = 0.5f;
  decay_into(shown, fresh);
  EXPECT_EQ(shown[4], 1.0f);
  EXPECT_EQ(shown[5], 0.0f);
  EXPECT_EQ(shown[6], 0.5f);
  // Paused: fresh levels of zero, and a NaN, decay what is shown.
  std::vector<float> paused(32, 0.0f);
  paused[6] = NAN;
  const float start4 = shown[4];
  for (int update = 1; update <= 10; ++update) {
    const float before4 = shown[4], before6 = shown[6];
    decay_into(shown, paused);
    EXPECT_FLOAT_EQ(shown[4], before4 * 0.6f) << "update " << update;
    EXPECT_FLOAT_EQ(shown[6], before6 * 0.6f) << "update " << update;
  }
  EXPECT_NEAR(shown[4], start4 * std::pow(0.6, 10), 1e-6);  // about 0.006
}

// The spectrum thread's updates, 33 ms apart, on a steady tone: every band holds still. A fresh
// level a rounding error below the shown one must not drop the bar by 40 %.
TEST(Spectrum, ASteadyToneHoldsEveryBandStillOverASecond) {
  for (double freq : {1500.0, 440.0, 5000.0}) {
    SCOPED_TRACE(::testing::Message() << freq << " Hz");
    SpectrumAnalyser analyser;
    std::vector<float> shown(32, 0.0f);
    std::vector<float> low(32, 2.0f), high(32, 0.0f);
    const size_t step = static_cast<size_t>(0.033 * kRate);
    for (size_t update = 0; update < 31; ++update) {
      // The window ends a little off the nominal step, as a device buffer would leave it.
      const size_t end = 2048 + update * step + (update * 97) % 480;
      decay_into(shown, levels_of(analyser, sine(2048, freq, 0.5f, end - 2048)));
      if (update == 0) continue;  // the first update rises from nothing
      for (size_t k = 0; k < 32; ++k) low[k] = std::min(low[k], shown[k]), high[k] = std::max(high[k], shown[k]);
    }
    EXPECT_GT(*std::max_element(high.begin(), high.end()), 0.6f);
    // A hundredth of the bar's height: the window's leakage far from the tone moves about that much.
    constexpr float kUnseen = 0.01f;
    for (size_t k = 0; k < 32; ++k)
      EXPECT_LE(high[k] - low[k], std::max(0.1f * high[k], kUnseen))
          << "band " << k << " moved between " << low[k] << " and " << high[k];
  }
}

// The thread's cycle analyses only while something plays and the levels were asked for within
// the last second; otherwise it only decays what is shown, as after a pause.
TEST(Spectrum, AnalysedOnlyWhileTheLevelsAreAskedFor) {
  struct Case {
    const char* name;
    bool playing;
    int64_t asked_ago_ms;  // -1: never asked
    bool analysed;
  };
  const Case cases[] = {
      {"playing, asked just now", true, 0, true},
      {"playing, asked most of a second ago", true, kSpectrumAskedForMs - 50, true},
      {"playing, last asked over a second ago", true, kSpectrumAskedForMs + 50, false},
      {"playing, never asked", true, -1, false},
      {"paused, asked just now", false, 0, false},
  };
  const int64_t now = 1'000'000;
  for (const Case& c : cases) {
    EngineCells cells;
    cells.player_shared.playing = c.playing;
    for (float v : sine(2048, 1000, 1.0f)) cells.analysis_ring.value.push(v);
    cells.spectrum_asked_ms = c.asked_ago_ms < 0 ? 0 : now - c.asked_ago_ms;
    SpectrumAnalyser analyser;
    std::vector<float> ring, fresh(kSpectrumBands, 0.0f);
    const SpectrumCycle cycle = spectrum_cycle(cells, analyser, ring, fresh, now);
    EXPECT_EQ(cycle.analysed, c.analysed) << c.name;
    const float loudest = *std::ranges::max_element(cells.spectrum_bands.value);
    if (c.analysed) EXPECT_GT(loudest, 0.5f) << c.name;
    else EXPECT_EQ(loudest, 0.0f) << c.name;
    EXPECT_EQ(cycle.changed, c.analysed) << c.name << ": nothing was shown before, so only an analysis changes it";
  }
}

}  // namespace
}  // namespace vz::audio
