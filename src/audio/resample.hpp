#pragma once
// Conversion of decoded chunks to the output device's rate and channel count: two-point linear
// interpolation, the position kept in 64-bit floating point, one frame carried between chunks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace vz::audio {

// Appends one frame of `in` mapped to `out_channels` channels.
void map_channels(std::span<const float> in, size_t out_channels, std::vector<float>& out);

class Resampler {
 public:
  // Built from the first chunk; later chunks use the same settings.
  Resampler(uint32_t in_rate, size_t in_channels, uint32_t out_rate, size_t out_channels);

  void process(std::span<const float> samples, std::vector<float>& out);

  double ratio() const { return ratio_; }
  double position() const { return position_; }
  size_t held_frames() const { return frames_.size() / out_channels_; }
  bool passthrough() const { return passthrough_; }

 private:
  std::vector<float> frames_;  // mapped input frames not yet consumed, flat
  size_t in_channels_, out_channels_;
  double ratio_;
  double position_ = 0.0;
  bool passthrough_;
};

}  // namespace vz::audio
