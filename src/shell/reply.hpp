#pragma once
// The answer channel of one page call. It is settled exactly once, from any thread: resolved with
// a JSON value or rejected with a JSON value. A reply dropped unsettled rejects with
// "command ended without an answer", so a page never waits forever.
#include <atomic>
#include <functional>
#include <memory>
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

}  // namespace vz::shell
