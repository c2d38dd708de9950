#include "audio/sample_queue.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace vz::audio {
namespace {

std::vector<float> drain(SampleQueue& q) {
  std::vector<float> out;
  while (!q.empty()) out.push_back(q.pop_front());
  return out;
}

std::vector<float> count(float from, size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(SampleQueue, KeepsOrderAcrossWrapGrowthAndAdoptedStorage) {
  SampleQueue q;
  q.append(count(0, 8));
  ASSERT_EQ(q.capacity(), 8u);
  for (int i = 0; i < 5; ++i) q.pop_front();
  q.append(count(8, 4));  // lands at the start of the storage, before the queued samples
  EXPECT_EQ(q.capacity(), 8u);
  q.append(count(12, 3));  // grows while wrapped
  EXPECT_EQ(q.capacity(), 16u);
  for (int i = 0; i < 9; ++i) q.pop_front();
  q.append(count(15, 10));  // split across the end of the grown storage

  SampleStorage room(64, -1.0f);
  q.adopt(room);
  EXPECT_EQ(q.capacity(), 64u);
  EXPECT_EQ(room.size(), 16u);  // the old storage comes back to be freed by the caller
  SampleStorage smaller(32);
  q.adopt(smaller);  // no larger than the queue's storage: nothing changes
  EXPECT_EQ(q.capacity(), 64u);
  EXPECT_EQ(smaller.size(), 32u);

  EXPECT_EQ(drain(q), count(14, 11));
  q.append(count(0, 3));
  q.clear();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.capacity(), 64u);
}

}  // namespace
}  // namespace vz::audio

namespace vz::audio {
namespace {

// The analysis window may end behind the newest values, as far back as the ring holds them.
TEST(AnalysisRing, WindowEndsTheLagBeforeTheNewestAsFarBackAsHeld) {
  const auto window = [](const AnalysisRing& ring, size_t lag) {
    const auto v = ring.copy(lag);
    return std::pair<float, float>(v.front(), v.back());
  };
  auto ring = std::make_unique<AnalysisRing>();
  for (int i = 0; i < 100; ++i) ring->push(float(i));
  EXPECT_EQ(window(*ring, 50), (std::pair<float, float>(0, 99)));  // no more than one window held
  for (int i = 100; i < 3000; ++i) ring->push(float(i));
  EXPECT_EQ(ring->size(), 2048u);
  EXPECT_EQ(window(*ring, 0), (std::pair<float, float>(952, 2999)));
  EXPECT_EQ(window(*ring, 500), (std::pair<float, float>(452, 2499)));
  EXPECT_EQ(window(*ring, 100000), (std::pair<float, float>(0, 2047)));
  for (int i = 3000; i < 40000; ++i) ring->push(float(i));
  EXPECT_EQ(ring->copy(100000).size(), 2048u);
  EXPECT_EQ(window(*ring, 100000), (std::pair<float, float>(40000 - 2048 - AnalysisRing::kMaxLag, 40000 - 1 - AnalysisRing::kMaxLag)));
}

}  // namespace
}  // namespace vz::audio
