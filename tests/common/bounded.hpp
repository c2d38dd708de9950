#pragma once
// For tests of work that must stay bounded whatever its input: whether a piece of work ends within
// a generous deadline (a hang or a runaway search fails the test instead of stalling it), and the
// process's peak resident memory while it ran.
#include <chrono>
#include <cstddef>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace vz::testing {

// Runs `work` on a thread of its own and waits at most `limit` for it. `work` must own what it
// uses: a late thread is left behind, still running, so that the test can fail and go on.
template <class Work>
bool ends_within(std::chrono::milliseconds limit, Work work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([done, work = std::move(work)]() mutable {
    work();
    done->set_value();
  }).detach();
  return ended.wait_for(limit) == std::future_status::ready;
}

// Starts a fresh measure of the peak resident memory (Linux keeps it per process).
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident memory since the last reset, in bytes (0 if the kernel does not say).
inline std::size_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

}  // namespace vz::testing
