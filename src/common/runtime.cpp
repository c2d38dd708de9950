/*
 * Runs tasks with escaping exceptions caught and reported, starts named threads, and manages a
 * pool whose threads are started as work arrives. PoolThreads::begin and end count each posted
 * task from posting to completion; join waits for that count to reach zero before stopping the
 * context. Strand adds its own count on top, which run_here_if_idle reads.
 */
#include "common/runtime.hpp"

#include <pthread.h>

#include <cstdio>
#include <iostream>
#include <system_error>

namespace vz {

bool run_guarded(Task body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unknown failure\n");
  }
  std::fflush(stderr);
  return false;
}

std::string kernel_thread_name(const std::string& name) { return name.substr(0, 15); }

std::thread spawn_thread(const std::string& name, Task body) {
  try {
    return std::thread([name = kernel_thread_name(name), body = std::move(body)]() mutable {
      if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
      run_guarded(std::move(body));
    });
  } catch (const std::system_error& e) {
    broken_invariant("failed to spawn thread " + name + ": " + e.what());
  }
}

PoolThreads::PoolThreads(size_t max_threads) : max_threads_(max_threads < 1 ? 1 : max_threads) {}

PoolThreads::~PoolThreads() { join(); }

void PoolThreads::begin() {
  std::lock_guard lock(mutex_);
  ++active_;
  // A thread is added only while under the limit and fewer threads exist than active tasks: with 3
  // active, 2 threads and a limit of 4, a third starts.
  if (joined_ || threads_.size() >= max_threads_ || threads_.size() >= active_) return;
  try {
    threads_.emplace_back([this] { context_.run(); });
  } catch (const std::system_error& e) {
    // The work still runs on the threads there are; without any it is a broken invariant.
    if (threads_.empty()) {
      // The count is undone first, because post never queues the task after this throws, and join
      // would otherwise wait for it forever.
      --active_;
      broken_invariant(std::string("failed to spawn thread: ") + e.what());
    }
  }
}

void PoolThreads::end() {
  std::lock_guard lock(mutex_);
  if (--active_ == 0) idle_.notify_all();
}

size_t PoolThreads::started() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void PoolThreads::join() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return active_ == 0; });
    joined_ = true;
    threads.swap(threads_);
  }
  // Dropping the work guard lets run return once the queue is empty; stop then ends it for every
  // thread.
  keep_running_.reset();
  context_.stop();
  for (auto& t : threads) t.join();
}

Runtime::Runtime(size_t max_threads) : pool_(std::make_shared<PoolThreads>(max_threads)) {}
Runtime::~Runtime() { join(); }

size_t Runtime::default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  // At least 4 workers, even on machines that report fewer cores or none.
  return n < 4 ? 4 : n;
}

void Runtime::spawn(Task task) { pool_->post(pool_->executor(), std::move(task)); }

void Strand::post(Task task) const {
  {
    std::lock_guard lock(queue_->mutex);
    ++queue_->tasks;
  }
  // Counted out however the task ends; a task dropped unrun leaves the strand busy for good,
  // which only sends run_here_if_idle's work to the queue.
  pool_->post(strand_, [queue = queue_, task = std::move(task)]() mutable {
    run_guarded(std::move(task));
    std::lock_guard lock(queue->mutex);
    --queue->tasks;
  });
}

void Runtime::spawn_on(Strand& strand, Task task) { strand.post(std::move(task)); }

Strand Runtime::make_strand() { return Strand(pool_, asio::make_strand(pool_->executor())); }

void Runtime::join() { pool_->join(); }

}  // namespace vz
