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
