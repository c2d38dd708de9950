#pragma once
// The one conversion of decoded float samples to 16 bits, shared by the WAV writer and the MP3
// encoder: limit to [-1, 1], scale by 32767 in float, truncate toward zero; NaN gives 0.
#include <algorithm>
#include <cstdint>

#include "common/numeric.hpp"

namespace vz::convert {

inline int16_t pcm16(float sample) { return f32_to_i16(std::clamp(sample, -1.0f, 1.0f)); }

}  // namespace vz::convert
