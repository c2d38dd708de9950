/*
 * Builds a whole WAV file in a string: the RIFF header, a 16-byte format chunk, then a data chunk
 * holding each frame's left and right samples as 16-bit values, in frame order.
 */
#pragma once
// A 16-bit stereo WAV file in memory, each frame's two samples given by `frame(i)`.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vz::audio::testing {

inline std::string wav16_stereo(uint32_t rate, uint32_t frames,
                                const std::function<std::pair<int16_t, int16_t>(uint32_t)>& frame) {
  // Four bytes a frame, so five seconds at 44.1 kHz give 882,000 data bytes, and 882,044 with the
  // 44-byte header.
  const uint32_t data = frames * 4;
  std::string w = "RIFF";
  auto u32 = [&](uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + data);
  w += "WAVEfmt ";
  // Chunk size 16, format 1, two channels, byte rate and block align of four bytes a frame, 16
  // bits a sample.
  u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
  w += "data";
  u32(data);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto [l, r] = frame(i);
    u16(static_cast<uint16_t>(l)), u16(static_cast<uint16_t>(r));
  }
  return w;
}

}  // namespace vz::audio::testing
