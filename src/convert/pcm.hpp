#pragma once
// The one conversion of decoded float samples to 16 bits, shared by the WAV writer and the MP3
// encoder: limit to [-1, 1], scale by 32767 in float, truncate toward zero; NaN gives 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/numeric.hpp"

namespace vz::convert {

inline int16_t pcm16(float sample) { return f32_to_i16(std::clamp(sample, -1.0f, 1.0f)); }

// The same for a block, `out` holding as many values as `in`: without a branch per sample, so the
// compiler can convert several at once. Within [-1, 1] the scaled value cannot leave the 16-bit
// range, and NaN, which fails both limits, is made 0 first.
inline void pcm16_block(std::span<const float> in, int16_t* out) {
  for (size_t i = 0; i < in.size(); ++i) {
    float v = in[i] == in[i] ? in[i] : 0.0f;
    v = v < -1.0f ? -1.0f : v;
    v = v > 1.0f ? 1.0f : v;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(v * 32767.0f));
  }
}

}  // namespace vz::convert
