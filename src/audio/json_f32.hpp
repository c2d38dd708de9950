#pragma once
// 32-bit floats written in their shortest decimal form for that width (0.8f as 0.8, not as the
// double 0.800000011920929); a non-finite value is written as null.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "common/json.hpp"

namespace vz::audio {

inline Json json_f32(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
  *end = '\0';
  // The double nearest to the shortest text prints back as that same text.
  return std::strtod(buf, nullptr);
}

inline Json json_f32_array(std::span<const float> values) {
  Json out = Json::array();
  for (float v : values) out.push_back(json_f32(v));
  return out;
}

}  // namespace vz::audio
