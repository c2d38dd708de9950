#pragma once
// The asynchronous runtime: a worker pool for command tasks, strands that serialise the tasks of
// one part of the application state, a one-shot channel, waiting for a step queued elsewhere, and
// the boundary that turns a broken invariant into the end of one thread or task instead of the
// process.
#include <asio/post.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <concepts>
#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

// The threads of a pool are started as work arrives, one more whenever the work queued or running
// outnumbers them, up to the pool's limit; an idle program keeps only the threads it has needed.
// Every task and every strand step is counted from its posting to its end, so a task that waits for
// a step queued elsewhere always leaves a thread for that step (within the limit).
class PoolThreads {
 public:
  explicit PoolThreads(size_t max_threads);
  ~PoolThreads();
  PoolThreads(const PoolThreads&) = delete;
  PoolThreads& operator=(const PoolThreads&) = delete;

  // Runs `task` guarded on `executor` (the pool itself or one of its strands).
  template <class Executor>
  void post(const Executor& executor, Task task) {
    begin();
    asio::post(executor, [this, task = std::move(task)]() mutable {
      run_guarded(std::move(task));
      end();
    });
  }
  asio::io_context::executor_type executor() { return context_.get_executor(); }
  // Waits until nothing is queued or running, then ends the threads; nothing runs after it.
  void join();
  size_t started() const;

 private:
  void begin();
  void end();

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_{context_.get_executor()};
  const size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::thread> threads_;
  size_t active_ = 0;
  bool joined_ = false;
};

// Tasks of one strand run one at a time, on whichever thread of its pool is free.
class Strand {
 public:
  Strand(std::shared_ptr<PoolThreads> pool, asio::strand<asio::io_context::executor_type> strand)
      : pool_(std::move(pool)), strand_(std::move(strand)), queue_(std::make_shared<Queue>()) {}
  void post(Task task) const;

  // Runs `work` on the calling thread at once when no task of the strand is queued or running,
  // as the strand's next task would; a task posted meanwhile waits until it has ended. False, with
  // nothing run, when the strand is busy. `work` is short and posts nothing to this strand.
  template <class Work>
  bool run_here_if_idle(Work&& work) const {
    std::lock_guard lock(queue_->mutex);
    if (queue_->tasks != 0) return false;
    std::forward<Work>(work)();
    return true;
  }

 private:
  // The strand's tasks from posting to end, shared by every copy of the strand.
  struct Queue {
    std::mutex mutex;
    size_t tasks = 0;
  };
  std::shared_ptr<PoolThreads> pool_;
  asio::strand<asio::io_context::executor_type> strand_;
  std::shared_ptr<Queue> queue_;
};

class Runtime {
 public:
  explicit Runtime(size_t max_threads = default_threads());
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
  // Worker threads started so far.
  size_t threads_started() const { return pool_->started(); }

  static size_t default_threads();

 private:
  std::shared_ptr<PoolThreads> pool_;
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

// A result that carries its failure as a text, as every fallible step here does.
template <class R>
concept Fallible = std::same_as<R, std::expected<typename R::value_type, std::string>>;

// What a task waiting for a step queued elsewhere receives when the step never answers.
inline constexpr std::string_view kNoAnswer = "command ended without an answer";

// Hands `post` one step that runs `work` with what the step is given (`In...`) and sends back its
// result, then waits here for that result. A step dropped unrun, or one that ended on a broken
// invariant, answers kNoAnswer. Never on the thread that runs the steps: it would wait for itself.
template <class... In, class Post, class Work>
  requires Fallible<std::invoke_result_t<Work&, In...>>
std::invoke_result_t<Work&, In...> post_and_wait(Post&& post, Work work) {
  using Result = std::invoke_result_t<Work&, In...>;
  auto [sender, receiver] = OneShot<Result>::make();
  std::forward<Post>(post)([work = std::move(work), sender = std::move(sender)](In... in) mutable {
    sender.send(work(std::forward<In>(in)...));
  });
  auto answer = receiver.wait();
  if (!answer) return std::unexpected(std::string(kNoAnswer));
  return std::move(*answer);
}

// A value reached only through steps queued on its strand. A step runs after every task queued
// there before it, so a call made once this one has answered finds the step done; a step that
// breaks an invariant ends only itself.
template <class T>
class Later {
 public:
  using value_type = T;
  Later(Strand strand, std::shared_ptr<T> value) : strand_(std::move(strand)), value_(std::move(value)) {}

  void post(std::move_only_function<void(T&)> step) const {
    strand_.post([value = value_, step = std::move(step)]() mutable { step(*value); });
  }

  // Runs `work` on the strand and waits here for its result (see post_and_wait).
  template <class Work>
  auto run_and_wait(Work work) const {
    return post_and_wait<T&>([this](std::move_only_function<void(T&)> step) { post(std::move(step)); },
                             std::move(work));
  }

 private:
  Strand strand_;
  std::shared_ptr<T> value_;
};

}  // namespace vz
