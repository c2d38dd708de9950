/*
 * Checks the equalizer's 32-bit peaking-filter coefficients against a 64-bit computation of the
 * same formulas. It also covers the clamping of centre frequency and Q, the per-channel filter
 * bank with its zeroed state and its gain at the centre frequency, and the preset table with its
 * name lookup and command listing.
 */
#include "audio/equalizer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/commands.hpp"

namespace vz::audio {
namespace {

struct Ref {
  double a1, a2, b0, b1, b2;
};

// The cookbook peaking filter in 64-bit arithmetic, as the reference for the 32-bit one.
Ref reference(double fs, double f0, double q, double gain_db) {
  // a is 10^(gain/40) and w is the centre frequency in radians per sample. Every coefficient is
  // divided by a0, so a0 is 1 and is not returned.
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = 2 * M_PI * f0 / fs;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha / a;
  return {-2 * std::cos(w) / a0, (1 - alpha / a) / a0, (1 + alpha * a) / a0, -2 * std::cos(w) / a0,
          (1 - alpha * a) / a0};
}

TEST(BandCoefficients, MatchTheCookbookAcrossGainsRatesAndFrequencies) {
  for (float fs : {22050.0f, 44100.0f, 48000.0f, 96000.0f})
    for (float f0 : {31.0f, 250.0f, 1000.0f, 8000.0f})
      for (float gain : {-12.0f, -3.5f, 0.0f, 6.0f, 12.0f}) {
        // Covers 4 rates times 4 frequencies times 5 gains, 80 sets in all, each held to 1e-5.
        const auto c = band_coefficients(fs, {f0, 0.707f, gain});
        const Ref r = reference(fs, f0, 0.707, gain);
        SCOPED_TRACE(testing::Message() << fs << " Hz, " << f0 << " Hz, " << gain << " dB");
        EXPECT_NEAR(c.a1, r.a1, 1e-5);
        EXPECT_NEAR(c.a2, r.a2, 1e-5);
        EXPECT_NEAR(c.b0, r.b0, 1e-5);
        EXPECT_NEAR(c.b1, r.b1, 1e-5);
        EXPECT_NEAR(c.b2, r.b2, 1e-5);
      }
}

TEST(BandCoefficients, ZeroGainIsExactlyPassThroughShaped) {
  for (const EqBand& band : default_eq_bands()) {
    const auto c = band_coefficients(44100.0f, band);
    // At 0 dB a is 1, so numerator and denominator are equal: b0 is exactly 1, and b1 and b2 equal
    // a1 and a2.
    EXPECT_EQ(c.b0, 1.0f);
    EXPECT_EQ(c.b1, c.a1);
    EXPECT_EQ(c.b2, c.a2);
  }
}

TEST(BandCoefficients, ClampsFrequencyAndQ) {
  // 16 kHz is kept at 44.1 kHz and clamped to fs/2 - 1 = 11024 Hz at 22.05 kHz.
  const auto kept = band_coefficients(44100.0f, {16000.0f, 0.707f, 6.0f});
  const Ref r = reference(44100.0, 16000.0, 0.707, 6.0);
  EXPECT_NEAR(kept.b0, r.b0, 1e-5);
  const auto clamped = band_coefficients(22050.0f, {16000.0f, 0.707f, 6.0f});
  const auto at_edge = band_coefficients(22050.0f, {11024.0f, 0.707f, 6.0f});
  // Exact equality shows the clamped frequency is put through the same formula as 11024 Hz itself.
  EXPECT_EQ(clamped.b0, at_edge.b0);
  EXPECT_EQ(clamped.a1, at_edge.a1);
  // Q below 0.1 (and NaN) is taken as 0.1.
  const auto tenth = band_coefficients(48000.0f, {1000.0f, 0.1f, 6.0f});
  // Q values of 0.05, negative and NaN must all give the coefficients of Q = 0.1.
  for (float q : {0.05f, -1.0f, NAN}) {
    const auto c = band_coefficients(48000.0f, {1000.0f, q, 6.0f});
    EXPECT_EQ(c.b0, tenth.b0);
    EXPECT_EQ(c.a2, tenth.a2);
  }
}

TEST(FilterBank, EveryChannelGetsTheSameCoefficientsAndFreshState) {
  EqBands bands = default_eq_bands();
  bands[0].gain_db = 12.0f;
  const FilterBank bank = build_filter_bank(bands, 48000.0f, 3);
  ASSERT_EQ(bank.size(), 3u);
  const auto c0 = band_coefficients(48000.0f, bands[0]);
  for (const auto& ch : bank) {
    EXPECT_EQ(ch[0].c.b0, c0.b0);
    // Every delay element starts at zero.
    EXPECT_EQ(ch[0].y1 + ch[0].y2 + ch[0].x1 + ch[0].x2, 0.0f);
  }
  // A = 10^(12/40): a sine at the band's centre comes out A^2 (about 3.98) times as loud.
  BandFilter f = bank[0][0];
  float peak = 0;
  // 48000 steps is one second at 48 kHz.
  for (int i = 0; i < 48000; ++i) {
    const float y = f.step(static_cast<float>(std::sin(2 * M_PI * bands[0].freq_hz * i / 48000.0)));
    if (i >= 24000) peak = std::max(peak, std::abs(y));  // after the filter has settled
  }
  // 10^(12/20) is about 3.98, held to within 0.05.
  EXPECT_NEAR(peak, std::pow(10.0f, 12.0f / 20.0f), 0.05);
}

TEST(Presets, TableAndLookup) {
  const auto& presets = eq_presets();
  ASSERT_EQ(presets.size(), 25u);
  EXPECT_EQ(presets[0].name, "Flat");
  EXPECT_EQ(presets[14].name, "Full Treble");
  // Full Treble has 9 dB in the last band.
  EXPECT_EQ(presets[14].bands_db[9], 9.0f);
  for (const auto& p : presets)
    for (float g : p.bands_db) EXPECT_LE(std::abs(g), 12.0f) << p.name;

  struct Case {
    const char* name;
    const char* found;  // nullptr: no match
  };
  // Matching ignores case only. Spaces around the name, a longer name, an empty name and a
  // non-breaking space in place of a plain one all fail.
  for (const Case& c : {Case{"Rock", "Rock"}, Case{"rOcK", "Rock"}, Case{"ROCK", "Rock"},
                        Case{"full bass & treble", "Full Bass & Treble"}, Case{"Rock ", nullptr},
                        Case{" Rock", nullptr}, Case{"Rockabilly", nullptr}, Case{"", nullptr},
                        Case{"Spoken\u00a0Word", nullptr}}) {
    const EqPreset* p = find_preset(c.name);
    if (c.found) {
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_EQ(p->name, c.found);
    } else {
      EXPECT_EQ(p, nullptr) << c.name;
    }
  }
}

TEST(Presets, ListAnswersNamesAndGainsInTableOrder) {
  const Json list = cmd_list_presets();
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(to_compact(list[0]), R"({"name":"Flat","bands_db":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]})");
  // Entry 15 is Full Bass & Treble, straight after Full Treble at 14, showing the list keeps table
  // order.
  EXPECT_EQ(to_compact(list[15]), R"({"name":"Full Bass & Treble","bands_db":[6.0,5.0,3.0,0.0,-2.0,-1.0,1.0,4.0,6.0,7.0]})");
}

}  // namespace
}  // namespace vz::audio
