#pragma once
// What an output stream can have played since it was last flushed: no more than it was handed,
// and no faster than the clock while it ran with something to play. The sound server's own
// latency reading is interpolated and can fall to zero for a while after a flush; this
// is the floor under it, so the position never runs ahead of what could have been heard.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vz::audio {

class FlushClock {
 public:
  using Clock = std::chrono::steady_clock;

  void flushed() {
    written_ = 0;
    ran_ = {};
    running_since_.reset();
  }

  void wrote(uint64_t frames, Clock::time_point now) {
    written_ += frames;
    if (!paused_ && !running_since_) running_since_ = now;
  }

  void set_paused(bool paused, Clock::time_point now) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused && running_since_) {
      ran_ += now - *running_since_;
      running_since_.reset();
    } else if (!paused && written_ > 0) {
      running_since_ = now;
    }
  }

  // Frames handed over since the flush.
  uint64_t written() const { return written_; }

  // The fewest of those frames that can still be unplayed at `rate` frames a second.
  uint64_t unplayed_at_least(uint32_t rate, Clock::time_point now) const {
    Clock::duration ran = ran_;
    if (running_since_) ran += now - *running_since_;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(ran).count();
    const uint64_t could_play = static_cast<uint64_t>(std::max<int64_t>(us, 0)) * rate / 1'000'000;
    return written_ > could_play ? written_ - could_play : 0;
  }

 private:
  bool paused_ = true;
  uint64_t written_ = 0;
  Clock::duration ran_{};
  std::optional<Clock::time_point> running_since_;
};

}  // namespace vz::audio
