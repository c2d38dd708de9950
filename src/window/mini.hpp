#pragma once
// The mini-player window: a small borderless window above all others showing the mini page.
#include <expected>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/context.hpp"

namespace vz::window {

inline constexpr const char* kMiniLabel = "mini";

shell::WindowSpec mini_window_spec();

// Main thread. Shows and focuses an open mini window, else builds a fresh one.
std::expected<void, std::string> open_mini_window(shell::AppHandle& app);
// Main thread. Nothing happens when no mini window is open.
void close_mini_window(shell::AppHandle& app);

// The body of "cmd_toggle_mini", from any thread: the lookup and the open or close run as one
// step on the main thread, so quick toggles alternate and never make two windows.
std::expected<void, std::string> toggle_mini(shell::AppHandle& app);

}  // namespace vz::window
