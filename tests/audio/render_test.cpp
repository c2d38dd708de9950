#include "audio/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "common/numeric.hpp"

namespace vz::audio {
namespace {

// The signal chain in 64-bit arithmetic: preamp, the ten peaking filters, volume.
struct RefChain {
  struct Filter {
    double a1, a2, b0, b1, b2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  std::vector<std::vector<Filter>> ch;
  double fs;

  RefChain(const EqBands& bands, double rate, size_t channels) : ch(channels), fs(rate) { set(bands); }
  void set(const EqBands& bands) {
    for (auto& filters : ch) {
      filters.resize(kBandCount);
      for (size_t i = 0; i < kBandCount; ++i) {
        const double f0 = std::min<double>(bands[i].freq_hz, fs / 2 - 1);
        const double a = std::pow(10.0, bands[i].gain_db / 40.0);
        const double w = 2 * M_PI * f0 / fs, alpha = std::sin(w) / (2 * bands[i].q), a0 = 1 + alpha / a;
        auto& f = filters[i];
        f.a1 = -2 * std::cos(w) / a0, f.a2 = (1 - alpha / a) / a0;
        f.b0 = (1 + alpha * a) / a0, f.b1 = f.a1, f.b2 = (1 - alpha * a) / a0;
      }
    }
  }
  double run(size_t c, double x) {
    for (auto& f : ch[c]) x = f.step(x);
    return x;
  }
};

std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(n);
  for (float& x : v) x = d(gen);
  return v;
}

struct Chain {
  SharedCells cells = std::make_shared<EngineCells>();
  RenderState state;
  size_t written = 0;  // samples the last buffer wrote
  Chain(float rate, size_t channels) : state(make_render_state(cells->eq_bands.value, rate, channels, 4096)) {
    cells->player_shared.playing = true;
  }
  void queue(const std::vector<float>& s) { cells->sample_queue.value.append(s); }
  void gains(const EqGains& g) {
    for (size_t i = 0; i < kBandCount; ++i) cells->eq_bands.value[i].gain_db = g[i];
  }
  std::vector<float> f32(size_t samples) {
    std::vector<float> out(samples, 123.0f);
    written = render_f32(state, *cells, out);
    return out;
  }
  std::vector<int16_t> i16(size_t samples) {
    std::vector<int16_t> out(samples, 123);
    render_i16(state, *cells, out);
    return out;
  }
};

TEST(Render, FollowsTheSixtyFourBitChainWithinTolerance) {
  const EqGains rock{4, 3, 2, 0, -1, -1, 0, 2, 4, 5};
  Chain chain(48000.0f, 2);
  chain.gains(rock);
  chain.cells->volume.value = 0.5f;
  chain.cells->preamp_db.value = 3.0f;
  RefChain ref(chain.cells->eq_bands.value, 48000.0, 2);
  const double preamp = std::pow(10.0, 3.0 / 20.0);
  const auto input = noise(48000 * 2, 1);
  chain.queue(input);
  double worst = 0;
  for (size_t buf = 0; buf < input.size() / 2048; ++buf) {
    const auto out = chain.f32(2048);
    for (size_t k = 0; k < out.size(); ++k) {
      const double want = ref.run(k % 2, input[buf * 2048 + k] * preamp) * 0.5;
      worst = std::max(worst, std::abs(out[k] - want));
    }
  }
  EXPECT_LT(worst, 2e-3);  // the 31 Hz filter in 32 bits drifts a little from the exact one
  EXPECT_EQ(chain.cells->frames_played.load(), input.size() / 2048 * 1024);
}

// Every band at 0 dB passes the signal by the filters: the output is the input times preamp and
// volume, bit for bit, in both formats (the filters themselves, run at 0 dB in 32 bits, would
// move it by rounding errors of up to about 3e-4 over ten bands).
TEST(Render, FlatBandsPassTheSignalUnchangedBitForBit) {
  for (const float preamp_db : {0.0f, 6.0f}) {
    Chain a(44100.0f, 2), b(44100.0f, 2);
    for (Chain* c : {&a, &b}) {
      c->cells->volume.value = 0.7f;
      c->cells->preamp_db.value = preamp_db;
    }
    const auto input = noise(8192, 2);
    a.queue(input);
    b.queue(input);
    const float preamp = std::pow(10.0f, preamp_db / 20.0f);
    for (size_t buf = 0; buf < 4; ++buf) {
      const auto out = a.f32(2048);
      const auto out16 = b.i16(2048);
      for (size_t k = 0; k < out.size(); ++k) {
        const float x = input[buf * 2048 + k] * preamp;
        ASSERT_EQ(out[k], x * 0.7f) << "preamp " << preamp_db << ", sample " << buf * 2048 + k;
        ASSERT_EQ(out16[k], f32_to_i16(std::clamp(x * 0.7f, -1.0f, 1.0f))) << "preamp " << preamp_db;
      }
    }
  }
}

// Leaving and re-entering the flat setting goes on as the filters would have: no jump where the
// gains change, within the same tolerance as a chain that never was flat.
TEST(Render, BandsMovedFromAndBackToFlatContinueTheFilters) {
  const EqGains flat{}, rock{4, 3, 2, 0, -1, -1, 0, 2, 4, 5};
  Chain chain(48000.0f, 2);
  chain.cells->volume.value = 1.0f;
  RefChain ref(chain.cells->eq_bands.value, 48000.0, 2);
  const auto input = noise(48000, 5);
  chain.queue(input);
  double worst = 0;
  for (size_t buf = 0; buf < input.size() / 2048; ++buf) {
    const EqGains& gains = (buf / 4) % 2 == 1 ? rock : flat;  // flat, rock, flat, ... every four buffers
    chain.gains(gains);
    ref.set(chain.cells->eq_bands.value);
    const auto out = chain.f32(2048);
    for (size_t k = 0; k < out.size(); ++k)
      worst = std::max(worst, std::abs(out[k] - ref.run(k % 2, input[buf * 2048 + k])));
  }
  EXPECT_LT(worst, 2e-3);
}

TEST(Render, SixteenBitOutputIsTheFloatOutputClampedScaledAndTruncated) {
  // Boosted so that some samples leave [-1, 1]: the float format passes them, 16-bit clamps them.
  Chain a(48000.0f, 2), b(48000.0f, 2);
  for (Chain* c : {&a, &b}) {
    c->cells->preamp_db.value = 12.0f;
    c->cells->volume.value = 1.0f;
    c->gains({12, 12, 12, 0, 0, 0, 0, 0, 0, 0});
    c->queue(noise(8192, 3));
  }
  const auto f = a.f32(8192);
  const auto s = b.i16(8192);
  bool above_one = false;
  for (size_t k = 0; k < f.size(); ++k) {
    above_one |= std::abs(f[k]) > 1.0f;
    const float v = std::clamp(f[k], -1.0f, 1.0f) * 32767.0f;
    EXPECT_EQ(s[k], static_cast<int16_t>(std::trunc(v))) << k;
  }
  EXPECT_TRUE(above_one);
}

TEST(Render, VocalRemovalWritesTheHalfDifferenceOfTheFirstTwoChannelsToEveryChannel) {
  // Identity filters make the written samples exactly the queued ones times volume.
  auto identity = [](Chain& c) {
    for (auto& ch : c.state.bank)
      for (auto& f : ch) f.c = {0, 0, 1, 0, 0};
    c.cells->volume.value = 1.0f;
    c.cells->vocal_removal = true;
  };
  {
    Chain c(48000.0f, 6);
    identity(c);
    c.queue({0.5f, 0.25f, 0.9f, 0.9f, 0.9f, 0.9f, -0.5f, 0.5f, 0, 0, 0, 0});
    const auto out = c.f32(12);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(out[k], 0.125f);
    for (size_t k = 6; k < 12; ++k) EXPECT_EQ(out[k], -0.5f);
  }
  {
    Chain c(48000.0f, 2);
    identity(c);
    const float left = 1000.5f / 32767.0f, right = -1001.5f / 32767.0f;
    ASSERT_EQ(f32_to_i16(left), 1000);
    ASSERT_EQ(f32_to_i16(right), -1001);
    c.queue({left, right, right, left});
    const auto out = c.i16(4);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, -1000, -1000}));  // 2001 / 2 and -2001 / 2, toward zero
  }
  {
    Chain c(48000.0f, 1);
    identity(c);
    c.queue({0.5f, 0.25f});
    EXPECT_EQ(c.f32(2), (std::vector<float>{0.5f, 0.25f}));
  }
}

// Paused, a buffer is left unwritten: nothing is taken, counted or analysed and the filters stand
// still, so the resumed sound is exactly what an unpaused chain plays.
TEST(Render, APausedBufferWritesNothingAndTheSoundResumesAtTheNextFrame) {
  const EqGains boosted{12, 0, 0, 0, 0, 0, 0, 0, 0, 6};
  const auto input = noise(4096, 4);
  Chain paused(48000.0f, 2), straight(48000.0f, 2);
  for (Chain* c : {&paused, &straight}) {
    c->gains(boosted);
    c->cells->volume.value = 0.5f;
    c->queue(input);
  }
  std::vector<float> heard = paused.f32(2048);
  const size_t ring_before = paused.cells->analysis_ring.value.size();
  paused.cells->player_shared.playing = false;
  for (int i = 0; i < 3; ++i) {
    const auto out = paused.f32(2048);
    EXPECT_EQ(paused.written, 0u);
    EXPECT_EQ(out, std::vector<float>(2048, 123.0f));
  }
  EXPECT_EQ(paused.cells->frames_played.load(), 1024u);
  EXPECT_EQ(paused.cells->sample_queue.value.size(), 2048u);
  EXPECT_EQ(paused.cells->analysis_ring.value.size(), ring_before);
  EXPECT_EQ(paused.cells->silence_written.load(), 0u);

  paused.cells->player_shared.playing = true;
  const auto resumed = paused.f32(2048);
  EXPECT_EQ(paused.written, 2048u);
  heard.insert(heard.end(), resumed.begin(), resumed.end());
  EXPECT_EQ(heard, straight.f32(4096));
  EXPECT_EQ(paused.cells->frames_played.load(), 2048u);
}

TEST(Render, DryQueueMidBufferCountsOnlyTakenFramesAndFeedsTheWholeBuffer) {
  Chain chain(48000.0f, 2);
  chain.cells->volume.value = 1.0f;
  std::vector<float> input(301, 0.25f);  // 150 frames and half of one more
  chain.queue(input);
#if defined(__SSE__)
  const unsigned mode_before = _mm_getcsr();
#endif
  const auto out = chain.f32(512);
#if defined(__SSE__)
  EXPECT_EQ(_mm_getcsr(), mode_before);  // the device's thread gets its float mode back
#endif
  EXPECT_EQ(chain.cells->frames_played.load(), 150u);
  EXPECT_TRUE(chain.cells->sample_queue.value.empty());
  const auto ring = chain.cells->analysis_ring.value.copy();
  ASSERT_EQ(ring.size(), 256u);
  EXPECT_NEAR(ring[10], 0.25f, 1e-4);  // the mono mean, after the filters
  EXPECT_NEAR(out[400], 0.0f, 1e-3);   // silence once the queue ran dry
  // Nothing taken: neither the counter nor the ring moves.
  chain.f32(512);
  EXPECT_EQ(chain.cells->frames_played.load(), 150u);
  EXPECT_EQ(chain.cells->analysis_ring.value.size(), 256u);
}

// A new playback is written from its own first sample: nothing ahead of it, and no silence after
// its first samples until a request can be filled whole (or its decoding is over). Meanwhile the
// callback says that it waits, so that whoever queues samples hands them over.
TEST(Render, ANewPlaybackPrimesTheDeviceWithItsOwnSamplesOnly) {
  Chain chain(48000.0f, 2);
  struct Step {
    uint64_t generation;  // the queue's playback before the buffer
    size_t queued;        // samples appended before the buffer
    bool playing, finished;
    size_t written;       // of 512 asked
    bool waiting;
    uint64_t silence;     // silence written after the newest sample
  };
  const Step steps[] = {
      {1, 0, true, false, 0, true, 0},        // started, nothing decoded yet: nothing written
      {1, 200, true, false, 200, true, 0},    // its first 100 frames: only those
      {1, 600, true, false, 512, false, 0},   // a whole request: primed
      {1, 0, true, false, 512, false, 212},   // the last 44 frames, then silence as usual
      {2, 1024, false, false, 0, false, 0},   // a seek while paused: nothing until it plays
      {2, 0, true, false, 512, false, 0},
      {3, 0, true, true, 512, false, 256},    // decoded to its end with nothing: plays out
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "generation " << step.generation << ", " << step.queued << " queued");
    SampleQueue& queue = chain.cells->sample_queue.value;
    if (queue.generation() != step.generation) queue.clear_for(step.generation);
    if (step.queued) chain.queue(std::vector<float>(step.queued, 0.25f));
    chain.cells->player_shared.playing = step.playing;
    if (step.finished) chain.cells->finished_generation = step.generation;
    chain.cells->output_waiting = false;
    const auto out = chain.f32(512);
    EXPECT_EQ(chain.written, step.written);
    EXPECT_EQ(chain.cells->output_waiting.load(), step.waiting);
    EXPECT_EQ(chain.cells->silence_written.load(), step.silence);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(step.written), out.end(),
                            [](float v) { return v == 123.0f; }))
        << "wrote past what it answered";
  }
}

TEST(Render, AnalysisRingKeepsTheNewest2048MonoValues) {
  Chain chain(48000.0f, 1);
  for (int i = 0; i < 3000; ++i) chain.queue({static_cast<float>(i % 7) * 0.01f});
  for (int i = 0; i < 3; ++i) chain.f32(1000);
  const auto ring = chain.cells->analysis_ring.value.copy();
  ASSERT_EQ(ring.size(), 2048u);
  EXPECT_EQ(chain.cells->frames_played.load(), 3000u);
}

TEST(Render, GainChangeTakesEffectOnTheNextBufferWithoutResettingState) {
  Chain chain(44100.0f, 2);
  chain.cells->volume.value = 1.0f;
  RefChain ref(chain.cells->eq_bands.value, 44100.0, 2);
  const auto input = noise(4096, 5);
  chain.queue(input);
  std::vector<float> out = chain.f32(2048);
  std::vector<double> want;
  for (size_t k = 0; k < 2048; ++k) want.push_back(ref.run(k % 2, input[k]));
  chain.gains({0, 0, 0, 0, 0, 9, 0, 0, 0, 0});
  ref.set(chain.cells->eq_bands.value);  // coefficients change, the filters' state stays
  const auto second = chain.f32(2048);
  out.insert(out.end(), second.begin(), second.end());
  for (size_t k = 2048; k < 4096; ++k) want.push_back(ref.run(k % 2, input[k]));
  for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], want[k], 1e-3) << k;
  EXPECT_EQ(chain.state.cached_gains[5], 9.0f);
}

}  // namespace
}  // namespace vz::audio
