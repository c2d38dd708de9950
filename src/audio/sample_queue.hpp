#pragma once
// The two sample stores shared between the audio threads. Both are rings: taking from the front
// never frees memory, so the device callback neither allocates nor releases.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vz::audio {

// Storage whose new elements are left unwritten. A queue's room is tens of megabytes: zeroing it
// would fault in every page before the first sample could be queued, while unwritten room costs a
// page only when a sample lands in it.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};
using SampleStorage = std::vector<float, DefaultInitAllocator<float>>;

// Interleaved samples at the output format, appended by the pump, taken by the device callback.
// Grows on append (the pump bounds what it holds); popping and clearing keep the capacity.
class SampleQueue {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return buf_.size(); }
  void clear() {
    head_ = 0;
    size_ = 0;
  }
  // Empties the queue for the playback `generation`, whose samples follow.
  void clear_for(uint64_t generation) {
    clear();
    generation_ = generation;
  }
  // The playback whose samples the queue holds (0 before the first).
  uint64_t generation() const { return generation_; }
  float pop_front() {
    const float v = buf_[head_];
    head_ = head_ + 1 == buf_.size() ? 0 : head_ + 1;
    --size_;
    return v;
  }
  void append(std::span<const float> samples);
  // Takes `room` as the new storage when it is larger, moving the queued samples into it, and
  // hands the old storage back through it: the caller allocates and frees outside the lock.
  void adopt(SampleStorage& room);

 private:
  SampleStorage buf_;
  size_t head_ = 0;
  size_t size_ = 0;
  uint64_t generation_ = 0;
};

// The newest mono samples, oldest first. The analysis window is the newest 2048; a little more is
// held so that the window may end where the listener is, behind what the device still holds.
class AnalysisRing {
 public:
  static constexpr size_t kCapacity = 2048;
  static constexpr size_t kMaxLag = 16384;
  // Values in the window with no lag.
  size_t size() const { return size_ < kCapacity ? size_ : kCapacity; }
  void push(float v) {
    buf_[(head_ + size_) % kHeld] = v;
    if (size_ == kHeld) head_ = (head_ + 1) % kHeld;
    else ++size_;
  }
  std::vector<float> copy(size_t lag = 0) const {
    std::vector<float> out;
    copy_into(out, lag);
    return out;
  }
  // The window of up to 2048 values that ends `lag` values before the newest (as far back as is
  // held) into `out`, which allocates nothing once it has held kCapacity values.
  void copy_into(std::vector<float>& out, size_t lag = 0) const {
    const size_t end = size_ - std::min(lag, size_ > kCapacity ? size_ - kCapacity : 0);
    const size_t start = end > kCapacity ? end - kCapacity : 0;
    out.resize(end - start);
    for (size_t i = start; i < end; ++i) out[i - start] = buf_[(head_ + i) % kHeld];
  }

 private:
  static constexpr size_t kHeld = kCapacity + kMaxLag;
  std::array<float, kHeld> buf_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace vz::audio
