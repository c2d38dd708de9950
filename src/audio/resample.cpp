/*
 * Converts interleaved chunks to the output channel count and rate. Each frame is mapped by
 * map_channels and, when the rates match or either is 0, goes straight out. Otherwise frames
 * collect in frames_ and are read by linear interpolation at a position that advances by
 * in_rate/out_rate per output frame, with unconsumed frames and the fraction carried into the next
 * call.
 */
#include "audio/resample.hpp"

#include <algorithm>
#include <cmath>

namespace vz::audio {

// Equal counts are copied, mono is repeated, a mono target gets the mean, and otherwise channels
// are cut or zero-padded: 2 into 5 gives L, R, 0, 0, 0.
void map_channels(std::span<const float> in, size_t m, std::vector<float>& out) {
  const size_t n = in.size();
  if (n == m) {
    out.insert(out.end(), in.begin(), in.end());
  } else if (n == 1) {
    out.insert(out.end(), m, in[0]);
  } else if (m == 0) {
  } else if (m == 1) {
    float sum = 0;
    for (float v : in) sum += v;
    out.push_back(sum / static_cast<float>(n));
  } else {
    for (size_t c = 0; c < m; ++c) out.push_back(c < n ? in[c] : 0.0f);
  }
}

Resampler::Resampler(uint32_t in_rate, size_t in_channels, uint32_t out_rate, size_t out_channels)
    : in_channels_(std::max<size_t>(in_channels, 1)),
      out_channels_(std::max<size_t>(out_channels, 1)),
      passthrough_(in_rate == 0 || out_rate == 0 || in_rate == out_rate) {
  ratio_ = passthrough_ ? 1.0 : static_cast<double>(in_rate) / static_cast<double>(out_rate);
}

void Resampler::process(std::span<const float> samples, std::vector<float>& out) {
  const size_t m = out_channels_;
  for (size_t at = 0; at < samples.size(); at += in_channels_) {
    const auto frame = samples.subspan(at, std::min(in_channels_, samples.size() - at));
    map_channels(frame, m, passthrough_ ? out : frames_);
  }
  if (passthrough_) return;

  // frames_ may hold a shorter mapped piece only when m is 0, which the constructor rules out.
  const size_t entries = frames_.size() / m;
  // Each output needs frames i and i+1. With ratio 0.91875 and 3 frames from position 0, outputs
  // fall at 0, 0.919 and 1.838, and the loop stops at 2.756, so 2 frames are dropped and 0.756
  // carries over.
  while (static_cast<double>(entries) > position_ + 1.0) {
    const auto i = static_cast<size_t>(std::floor(position_));
    const auto t = static_cast<float>(position_ - static_cast<double>(i));
    const float* a = &frames_[i * m];
    const float* b = &frames_[(i + 1) * m];
    for (size_t c = 0; c < m; ++c) out.push_back(a[c] * (1.0f - t) + b[c] * t);
    position_ += ratio_;
  }
  const double whole = std::floor(position_);
  const size_t k = whole > 0 ? static_cast<size_t>(whole) : 0;
  if (k > 0) {
    const size_t drop = std::min(k, entries);
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop * m));
    position_ -= static_cast<double>(drop);
  }
}

}  // namespace vz::audio
