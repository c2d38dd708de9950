/*
 * Grows the sample ring: adopt moves the queued samples, oldest first, to the start of larger
 * storage, and append grows the room when needed before writing around the wrap.
 */
#include "audio/sample_queue.hpp"

#include <algorithm>

namespace vz::audio {

void SampleQueue::adopt(SampleStorage& room) {
  if (room.size() <= buf_.size()) return;
  const size_t first = std::min(size_, buf_.size() - head_);
  std::copy_n(buf_.begin() + static_cast<std::ptrdiff_t>(head_), first, room.begin());
  std::copy_n(buf_.begin(), size_ - first, room.begin() + static_cast<std::ptrdiff_t>(first));
  buf_.swap(room);
  head_ = 0;
}

void SampleQueue::append(std::span<const float> samples) {
  if (samples.empty()) return;
  if (size_ + samples.size() > buf_.size()) {
    // Growth at least doubles the room; from empty storage it is exactly the samples' count, so
    // the modulo below never divides by 0.
    SampleStorage bigger(std::max(size_ + samples.size(), buf_.size() * 2));
    adopt(bigger);
  }
  const size_t tail = (head_ + size_) % buf_.size();
  const size_t first = std::min(samples.size(), buf_.size() - tail);
  std::copy_n(samples.begin(), first, buf_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.size() - first, buf_.begin());
  size_ += samples.size();
}

}  // namespace vz::audio
