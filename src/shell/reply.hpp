#pragma once
// The answer channel of one page call. It is settled exactly once, from any thread: resolved with
// a JSON value or rejected with a JSON value. A reply dropped unsettled rejects with
// "command ended without an answer", so a page never waits forever.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/json.hpp"

namespace vz::shell {

class Reply {
 public:
  // `deliver(ok, value)` runs once, on the thread that settles; the shell's own deliver hops to the
  // main thread before it touches the page. It may own what it answers through (a channel's sender).
  using Deliver = std::move_only_function<void(bool ok, Json value)>;

  explicit Reply(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}
  Reply(const Reply&) = default;  // copies share one channel; the first to settle wins
  Reply& operator=(const Reply&) = default;

  void resolve(Json value) const { state_->settle(true, std::move(value)); }
  void reject(Json value) const { state_->settle(false, std::move(value)); }
  bool settled() const { return state_->done.load(); }

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    ~State() { settle(false, "command ended without an answer"); }
    void settle(bool ok, Json value) {
      if (done.exchange(true)) return;
      if (deliver) deliver(ok, std::move(value));
      deliver = nullptr;
    }
    std::atomic<bool> done{false};
    Deliver deliver;
  };
  std::shared_ptr<State> state_;
};

// One answer passed from the thread that settles a call to the thread that started it, if that
// thread is still waiting for it. The starting thread waits a bounded time, spinning rather than
// sleeping: an answer that comes back from a worker within that time saves the wake-up of a
// sleeping thread. An answer that comes later, or after `close`, is given back to the settling
// thread, which delivers it another way. Each answer goes exactly one of the two ways.
template <class T>
class Handoff {
 public:
  // Settling side: nullopt when the waiting thread takes `value`, else `value` itself.
  std::optional<T> offer(T value) {
    slot_.emplace(std::move(value));
    int open = kOpen;
    if (state_.compare_exchange_strong(open, kHanded, std::memory_order_acq_rel)) return std::nullopt;
    return std::exchange(slot_, std::nullopt);
  }

  // Waiting side: nobody waits from now on (the call was answered on the starting thread).
  void close() {
    int open = kOpen;
    state_.compare_exchange_strong(open, kClosed, std::memory_order_acq_rel);
  }

  // Waiting side, once: the answer if it is offered within `bound`, else nullopt (and it never is).
  std::optional<T> wait_for(std::chrono::nanoseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (unsigned spins = 1; state_.load(std::memory_order_acquire) == kOpen; ++spins) {
      if (spins % 64 == 0 && std::chrono::steady_clock::now() >= deadline) close();
      relax();
    }
    if (state_.load(std::memory_order_acquire) != kHanded) return std::nullopt;
    return std::exchange(slot_, std::nullopt);
  }

 private:
  static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  enum : int { kOpen, kHanded, kClosed };
  std::atomic<int> state_{kOpen};
  std::optional<T> slot_;  // written by the settling thread before it hands over, read after
};

}  // namespace vz::shell
