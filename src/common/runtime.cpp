#include "common/runtime.hpp"

#include <pthread.h>

#include <cstdio>
#include <iostream>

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

Runtime::Runtime(size_t threads) : pool_(threads) {}
Runtime::~Runtime() { join(); }

size_t Runtime::default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 4 ? 4 : n;
}

void Runtime::spawn(Task task) {
  asio::post(pool_, [task = std::move(task)]() mutable { run_guarded(std::move(task)); });
}

void Runtime::spawn_on(Strand& strand, Task task) {
  asio::post(strand, [task = std::move(task)]() mutable { run_guarded(std::move(task)); });
}

Strand Runtime::make_strand() { return asio::make_strand(pool_.get_executor()); }

void Runtime::join() { pool_.join(); }

}  // namespace vz
