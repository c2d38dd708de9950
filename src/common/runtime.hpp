#pragma once
// The asynchronous runtime: a worker pool for command tasks, strands that serialise the tasks of
// one part of the application state, a one-shot channel, and the boundary that turns a broken
// invariant into the end of one thread or task instead of the process.
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/invariant.hpp"

namespace vz {

// Work handed to another thread: move-only, so it may own what it carries (a channel's sender).
using Task = std::move_only_function<void()>;

// Runs `body`; a broken invariant (or any other escaping exception) is written to standard error
// and ends only this call. Returns false when the body ended that way.
bool run_guarded(Task body) noexcept;

// Starts a named thread (the name cut to Linux's 15 characters) whose body runs guarded.
// A thread that cannot be started is itself a broken invariant.
std::thread spawn_thread(const std::string& name, Task body);

// Cuts a thread name to what pthread_setname_np accepts.
std::string kernel_thread_name(const std::string& name);

using Strand = asio::strand<asio::thread_pool::executor_type>;

class Runtime {
 public:
  explicit Runtime(size_t threads = default_threads());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A task on any worker.
  void spawn(Task task);
  // A task whose whole body runs on `strand`: tasks of one strand run one at a time, and a task
  // waiting for its strand is only queued, so it holds no worker.
  void spawn_on(Strand& strand, Task task);
  Strand make_strand();
  void join();

  static size_t default_threads();

 private:
  asio::thread_pool pool_;
};

// A value sent once from one thread and awaited on another. A sender dropped without sending
// closes the channel: the receiver then sees std::nullopt.
template <class T>
class OneShot {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    bool settled = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    ~Sender() { settle(std::nullopt); }
    void send(T value) { settle(std::move(value)); }

   private:
    void settle(std::optional<T> value) {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->settled) {
          state_->value = std::move(value);
          state_->settled = true;
        }
      }
      state_->cv.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
    // Blocks until the value arrives or the sender is dropped.
    std::optional<T> wait() {
      std::unique_lock lock(state_->mutex);
      state_->cv.wait(lock, [&] { return state_->settled; });
      return std::move(state_->value);
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace vz
