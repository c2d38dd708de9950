#pragma once
// A whole decode joined into one run of samples, through the decoder's own loop.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "audio/decoder.hpp"

namespace vz::audio::testing {

struct DecodedAudio {
  std::vector<float> samples;
  uint16_t channels = 2;  // the last chunk's layout
  uint32_t sample_rate = 44100;
};

// A sink that appends every chunk to `audio`.
inline ChunkSink append_to(DecodedAudio& audio) {
  return [&audio](DecodedChunk&& chunk) {
    audio.samples.insert(audio.samples.end(), chunk.samples.begin(), chunk.samples.end());
    audio.channels = chunk.channels;
    audio.sample_rate = chunk.sample_rate;
    return true;
  };
}

inline std::expected<DecodedAudio, std::string> decode_all(std::unique_ptr<MediaSource> source) {
  DecodedAudio audio;
  if (auto decoded = decode_loop(std::move(source), append_to(audio), new_decode_control()); !decoded)
    return std::unexpected(std::move(decoded).error());
  return audio;
}

inline std::expected<DecodedAudio, std::string> decode_bytes(std::string_view bytes) {
  return decode_all(bytes_source(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end())));
}

}  // namespace vz::audio::testing
