#include "common/json.hpp"

#include <gtest/gtest.h>

#include <limits>

TEST(Json, CompactOrderedAndSafe) {
  vz::Json j;
  j["zeta"] = 1;
  j["alpha"] = std::numeric_limits<double>::quiet_NaN();
  j["path"] = std::string("/m/\xFF.mp3");
  j["inf"] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(vz::to_compact(j), "{\"zeta\":1,\"alpha\":null,\"path\":\"/m/\xEF\xBF\xBD.mp3\",\"inf\":null}");
  EXPECT_EQ(vz::to_pretty(vz::Json{{"a", 1}}), "{\n  \"a\": 1\n}");
}
