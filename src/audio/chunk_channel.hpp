#pragma once
// The hand-off from a decoder to its pump: a first-in first-out channel of decoded chunks. The
// receiver learns the end once the sender is gone and every chunk was taken; a send fails once the
// receiver is gone. A capacity (in samples) makes the sender wait while the channel is full, which
// bounds what a playback holds ahead of the output.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vz::audio {

struct DecodedChunk {
  std::vector<float> samples;  // interleaved, frame after frame
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
};

class ChunkChannel {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<DecodedChunk> chunks;
    size_t queued_samples = 0;
    size_t capacity = 0;  // 0: unbounded
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() { close(); }
    // False when the receiver is gone. While the channel is full the send waits for the receiver
    // to take a chunk or to go, giving up (and dropping the chunk) once `abandoned` answers true;
    // it is asked again at every wake-up, so whatever makes it true must also wake the channel
    // (a retired playback's pump ends, which drops the receiver).
    template <class Abandoned>
    bool send(DecodedChunk chunk, Abandoned abandoned) {
      std::unique_lock lock(state_->mutex);
      while (state_->capacity != 0 && state_->queued_samples > state_->capacity && state_->receiver_alive) {
        if (abandoned()) return true;
        state_->cv.wait(lock);
      }
      if (!state_->receiver_alive) return false;
      state_->queued_samples += chunk.samples.size();
      state_->chunks.push_back(std::move(chunk));
      state_->cv.notify_all();
      return true;
    }
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
      }
      state_->cv.notify_all();
      state_.reset();
    }

   private:
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->chunks.clear();
      }
      state_->cv.notify_all();
    }
    // The next chunk, or none once the sender is gone and the channel is empty.
    std::optional<DecodedChunk> recv() {
      std::unique_lock lock(state_->mutex);
      state_->cv.wait(lock, [&] { return !state_->chunks.empty() || !state_->sender_alive; });
      if (state_->chunks.empty()) return std::nullopt;
      DecodedChunk c = std::move(state_->chunks.front());
      state_->chunks.pop_front();
      state_->queued_samples -= c.samples.size();
      state_->cv.notify_all();
      return c;
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make(size_t capacity_samples = 0) {
    auto state = std::make_shared<State>();
    state->capacity = capacity_samples;
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace vz::audio
