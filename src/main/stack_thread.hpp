#pragma once
// A short-lived thread with a stack of a given size, for work that needs more stack than the
// main thread may have left (the configuration is built on one with 8 MiB).
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vz::app {

inline constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Runs `body` guarded on a new thread with `stack_bytes` of stack and waits for it to end.
// Fails only when the thread cannot be created (the error is the system's text).
std::expected<void, std::string> run_on_stack_thread(std::size_t stack_bytes, std::function<void()> body);

}  // namespace vz::app
