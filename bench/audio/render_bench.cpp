// Cost of one device buffer (1024 stereo frames at 48 kHz, all ten bands active) as a fraction of
// the buffer's own duration: the counter "pct_of_buffer" in percent (goal: below 1). The paused case
// runs the filter tails down into silence; the flat one has every band at 0 dB and no preamp, which
// passes the filters by.
#include <benchmark/benchmark.h>

#include <random>

#include "audio/render.hpp"

namespace {

using namespace vz::audio;

template <bool Float, bool Paused = false, bool Flat = false>
void BM_Render(benchmark::State& state) {
  constexpr size_t kFrames = 1024;
  constexpr double kRate = 48000;
  auto cells = std::make_shared<EngineCells>();
  const EqGains gains = Flat ? EqGains{} : EqGains{5, 4, 3, -2, -2, 1, 3, 5, 5, 6};
  for (size_t i = 0; i < kBandCount; ++i) cells->eq_bands.value[i].gain_db = gains[i];
  cells->preamp_db.value = Flat ? 0.0f : 2.0f;
  cells->player_shared.playing = true;
  RenderState rs = make_render_state(cells->eq_bands.value, static_cast<float>(kRate), 2, kFrames);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> block(1 << 20);
  for (float& x : block) x = d(gen);
  std::vector<float> out_f(kFrames * 2);
  std::vector<int16_t> out_i(kFrames * 2);
  if constexpr (Paused) {
    // Play a second of noise, pause, and let the filter tails decay for a while before timing.
    cells->sample_queue.value.append(std::span(block).first(96000));
    for (int i = 0; i < 47; ++i) render_f32(rs, *cells, out_f);
    cells->player_shared.playing = false;
    for (int i = 0; i < 2000; ++i) render_f32(rs, *cells, out_f);
  }
  for (auto _ : state) {
    if (!Paused && cells->sample_queue.value.size() < kFrames * 2) cells->sample_queue.value.append(block);
    if constexpr (Float) render_f32(rs, *cells, out_f);
    else render_i16(rs, *cells, out_i);
    benchmark::DoNotOptimize(out_f.data());
    benchmark::DoNotOptimize(out_i.data());
  }
  state.counters["pct_of_buffer"] =
      benchmark::Counter(kFrames / kRate / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Render<true>)->Name("render_f32_1024_stereo_10_bands");
BENCHMARK(BM_Render<false>)->Name("render_i16_1024_stereo_10_bands");
BENCHMARK(BM_Render<true, true>)->Name("render_f32_1024_stereo_10_bands_paused");
BENCHMARK(BM_Render<true, false, true>)->Name("render_f32_1024_stereo_flat");

}  // namespace
