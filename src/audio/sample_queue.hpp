#pragma once
// The two sample stores shared between the audio threads. Both are rings: taking from the front
// never frees memory, so the device callback neither allocates nor releases.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace vz::audio {

// Interleaved samples at the output format, appended by the pump, taken by the device callback.
// Grows on append (the pump bounds what it holds); popping and clearing keep the capacity.
class SampleQueue {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    head_ = 0;
    size_ = 0;
  }
  float pop_front() {
    const float v = buf_[head_];
    head_ = head_ + 1 == buf_.size() ? 0 : head_ + 1;
    --size_;
    return v;
  }
  void append(std::span<const float> samples);

 private:
  void grow(size_t need);
  std::vector<float> buf_;
  size_t head_ = 0;
  size_t size_ = 0;
};

// The newest mono samples, at most 2048, oldest first.
class AnalysisRing {
 public:
  static constexpr size_t kCapacity = 2048;
  size_t size() const { return size_; }
  void push(float v) {
    buf_[(head_ + size_) % kCapacity] = v;
    if (size_ == kCapacity) head_ = (head_ + 1) % kCapacity;
    else ++size_;
  }
  std::vector<float> copy() const {
    std::vector<float> out(size_);
    for (size_t i = 0; i < size_; ++i) out[i] = buf_[(head_ + i) % kCapacity];
    return out;
  }

 private:
  std::array<float, kCapacity> buf_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace vz::audio
