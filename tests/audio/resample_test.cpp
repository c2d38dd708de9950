#include "audio/resample.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "audio/chunk_channel.hpp"
#include "audio/engine.hpp"
#include "audio/pump.hpp"
#include "audio/render.hpp"

namespace vz::audio {
namespace {

std::vector<float> ramp(size_t n, float step = 1.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) * step;
  return v;
}

TEST(MapChannels, Table) {
  struct Case {
    std::vector<float> in;
    size_t m;
    std::vector<float> out;
  };
  for (const Case& c : std::vector<Case>{
           {{0.1f, 0.2f}, 2, {0.1f, 0.2f}},
           {{0.5f}, 3, {0.5f, 0.5f, 0.5f}},
           {{0.1f, 0.2f}, 0, {}},
           {{0.25f, 0.75f}, 1, {0.5f}},
           {{1, 2, 3, 4, 5, 6}, 2, {1, 2}},
           {{1, 2}, 4, {1, 2, 0, 0}},
       }) {
    std::vector<float> out;
    map_channels(c.in, c.m, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(Resampler, PassthroughWhenRatesMatchOrAreUnknown) {
  std::vector<float> out;
  Resampler same(48000, 2, 48000, 2);
  EXPECT_TRUE(same.passthrough());
  same.process(ramp(10), out);
  EXPECT_EQ(out, ramp(10));
  out.clear();
  Resampler mono(48000, 1, 48000, 2);
  mono.process(std::vector<float>{0.1f, 0.2f}, out);
  EXPECT_EQ(out, (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
  out.clear();
  Resampler no_device(44100, 2, 0, 1);  // no output: every frame reduced to its mean
  EXPECT_TRUE(no_device.passthrough());
  EXPECT_EQ(no_device.ratio(), 1.0);
  no_device.process(std::vector<float>{0.2f, 0.4f, 1.0f, 0.0f}, out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(Resampler, WorkedNumbersFrom441To48k) {
  Resampler r(44100, 2, 48000, 2);
  EXPECT_EQ(r.ratio(), 0.91875);
  std::vector<float> out;
  r.process(ramp(1152 * 2), out);
  EXPECT_EQ(out.size(), 1253u * 2);
  EXPECT_EQ(r.held_frames(), 1u);
  EXPECT_NEAR(r.position(), 0.19375, 1e-9);
  out.clear();
  r.process(ramp(1152 * 2), out);
  EXPECT_EQ(out.size(), 1254u * 2);
  // Interpolation: output frame 1 lies at input position 0.91875 between frames 0 and 1.
  Resampler fresh(44100, 1, 48000, 1);
  out.clear();
  fresh.process(std::vector<float>{0.0f, 1.0f, 2.0f}, out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[1], 0.91875f);
}

TEST(Resampler, DownsamplingStepsOverFramesAcrossChunks) {
  Resampler r(96000, 1, 48000, 1);  // ratio 2
  std::vector<float> out;
  r.process(ramp(5), out);  // positions 0, 2 (and 4 needs frame 5)
  EXPECT_EQ(out, (std::vector<float>{0, 2}));
  out.clear();
  r.process(std::vector<float>{5, 6, 7, 8}, out);  // the held frame 4, then 6, 8 wait for their right neighbour
  EXPECT_EQ(out, (std::vector<float>{4, 6}));
}

TEST(Pump, AppendsConvertedChunksAndMarksTheEndOfItsOwnPlayback) {
  auto cells = std::make_shared<EngineCells>();
  cells->generation = 3;
  auto [tx, rx] = ChunkChannel::make();
  std::thread pump(run_resample_pump, std::move(rx), cells, 3, 48000, 2);
  tx.send({{0.1f, 0.2f}, 48000, 1}, [] { return false; });
  tx.send({{0.3f}, 48000, 1}, [] { return false; });
  tx.close();
  pump.join();
  EXPECT_EQ(cells->sample_queue.value.size(), 6u);
  EXPECT_EQ(cells->finished_generation.load(), 3u);
  // Room for the whole bound was made up front, so no append grows the queue under its lock.
  EXPECT_GE(cells->sample_queue.value.capacity(), size_t{kQueueSeconds + 1} * 48000 * 2);
}

TEST(Pump, ARetiredPumpLeavesQueueAndEndMarkAlone) {
  auto cells = std::make_shared<EngineCells>();
  cells->generation = 5;
  auto [tx, rx] = ChunkChannel::make();
  std::thread pump(run_resample_pump, std::move(rx), cells, 4, 48000, 2);
  EXPECT_FALSE([&] {
    // The pump drops the chunk of an old playback and ends; the sender then sees it gone.
    tx.send({{0.1f, 0.2f}, 48000, 2}, [] { return false; });
    pump.join();
    return tx.send({{0.1f, 0.2f}, 48000, 2}, [] { return false; });
  }());
  EXPECT_TRUE(cells->sample_queue.value.empty());
  EXPECT_EQ(cells->finished_generation.load(), 0u);
}

// Waits until `done` holds, for at most ten seconds.
template <class Done>
bool eventually(Done done) {
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); !done();) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Over a full queue the pump sleeps until the device callback has played a second of it; a
// pump whose playback is stopped meanwhile ends without appending.
TEST(Pump, WaitsWhileTheQueueHoldsThirtySecondsUntilTheOutputTakesASecond) {
  constexpr size_t kFull = size_t{kQueueSeconds} * 1000 + 10;  // 1 kHz mono
  auto waiting = [](EngineCells& c) {
    std::lock_guard l(c.sample_queue.mutex);
    return c.queue_room.waiting;
  };
  auto queued = [](EngineCells& c) {
    std::lock_guard l(c.sample_queue.mutex);
    return c.sample_queue.value.size();
  };
  auto cells = std::make_shared<EngineCells>();
  cells->generation = 1;
  cells->sample_queue.value.append(std::vector<float>(kFull, 0.0f));
  cells->player_shared.set_playing(true);
  auto [tx, rx] = ChunkChannel::make();
  std::thread pump(run_resample_pump, std::move(rx), cells, 1, 1000, 1);
  tx.send({std::vector<float>(100, 0.5f), 1000, 1}, [] { return false; });
  tx.close();
  ASSERT_TRUE(eventually([&] { return waiting(*cells); }));
  RenderState state = make_render_state(cells->eq_bands.value, 1000, 1, 4096);
  std::vector<float> out(600);
  render_f32(state, *cells, out);  // 600 samples played: still more than 29 seconds queued
  EXPECT_TRUE(waiting(*cells));
  EXPECT_EQ(queued(*cells), kFull - 600);
  render_f32(state, *cells, out);  // now under 29 seconds: the pump goes on
  pump.join();
  EXPECT_EQ(queued(*cells), kFull - 1200 + 100);
  EXPECT_EQ(cells->finished_generation.load(), 1u);

  auto [tx2, rx2] = ChunkChannel::make();
  cells->generation = 2;
  cells->sample_queue.value.append(std::vector<float>(kFull, 0.0f));
  std::thread retired(run_resample_pump, std::move(rx2), cells, 2, 1000, 1);
  tx2.send({std::vector<float>(100, 0.5f), 1000, 1}, [] { return false; });
  ASSERT_TRUE(eventually([&] { return waiting(*cells); }));
  AudioEngine(cells, [](const SharedCells&, PlaybackStart) {}).stop_playback();
  retired.join();
  EXPECT_EQ(queued(*cells), 0u);
  EXPECT_EQ(cells->finished_generation.load(), 1u);
}

}  // namespace
}  // namespace vz::audio
