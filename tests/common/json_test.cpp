/*
 * Checks the JSON writers: compact text keeps insertion order and writes no NaN, infinity or
 * invalid UTF-8, pretty text indents by two spaces, and floats print in their shortest form.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <limits>

TEST(Json, CompactOrderedAndSafe) {
  vz::Json j;
  j["zeta"] = 1;
  j["alpha"] = std::numeric_limits<double>::quiet_NaN();
  j["path"] = std::string("/m/\xFF.mp3");
  j["inf"] = std::numeric_limits<double>::infinity();
  // zeta stays before alpha, both non-finite doubles become null, and the lone \xFF byte is
  // replaced rather than copied.
  EXPECT_EQ(vz::to_compact(j), "{\"zeta\":1,\"alpha\":null,\"path\":\"/m/\xEF\xBF\xBD.mp3\",\"inf\":null}");
  EXPECT_EQ(vz::to_pretty(vz::Json{{"a", 1}}), "{\n  \"a\": 1\n}");
}

// A float is written in its shortest text for its own width, whole numbers as well.
TEST(Json, FloatsInTheirShortestForm) {
  const std::pair<float, const char*> cases[] = {
      {0.8f, "0.8"},   {0.1f, "0.1"},     {-3.25f, "-3.25"}, {0.0f, "0.0"},
      {-0.0f, "-0.0"}, {1.0f, "1.0"},     {-12.0f, "-12.0"}, {16777215.0f, "16777215.0"},
      {1e30f, "1e+30"}, {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(vz::to_compact(vz::Json(value)), text) << text;
}
