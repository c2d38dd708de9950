/*
 * Checks saturating casts: NaN gives 0, out-of-range values clamp to the target type's limits, and
 * in-range values truncate toward zero; f32_to_i16 scales by 32767 and clamps.
 */
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <limits>

TEST(Numeric, SaturatingConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(vz::saturate_cast<int16_t>(nan), 0);
  EXPECT_EQ(vz::saturate_cast<int16_t>(1e9f), 32767);
  EXPECT_EQ(vz::saturate_cast<int16_t>(-inf), -32768);
  EXPECT_EQ(vz::saturate_cast<uint64_t>(-1.0), 0u);
  EXPECT_EQ(vz::saturate_cast<uint64_t>(1e30), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(vz::saturate_cast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(vz::saturate_cast<int32_t>(-2.9), -2);
  // 0.5 × 32767 = 16383.5, kept as 16383, and -1.0 gives -32767, not -32768.
  EXPECT_EQ(vz::f32_to_i16(1.0f), 32767);
  EXPECT_EQ(vz::f32_to_i16(-1.0f), -32767);
  EXPECT_EQ(vz::f32_to_i16(2.0f), 32767);
  EXPECT_EQ(vz::f32_to_i16(0.5f), 16383);
}
