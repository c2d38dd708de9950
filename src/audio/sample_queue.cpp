#include "audio/sample_queue.hpp"

#include <algorithm>

namespace vz::audio {

void SampleQueue::grow(size_t need) {
  std::vector<float> bigger(std::max(need, buf_.size() * 2));
  for (size_t i = 0; i < size_; ++i) bigger[i] = buf_[(head_ + i) % buf_.size()];
  buf_ = std::move(bigger);
  head_ = 0;
}

void SampleQueue::append(std::span<const float> samples) {
  if (samples.empty()) return;
  if (size_ + samples.size() > buf_.size()) grow(size_ + samples.size());
  size_t tail = (head_ + size_) % buf_.size();
  for (float v : samples) {
    buf_[tail] = v;
    tail = tail + 1 == buf_.size() ? 0 : tail + 1;
  }
  size_ += samples.size();
}

}  // namespace vz::audio
