#pragma once
// The setup step: the shell runs it once on the main thread, after it has made the main window.
#include "shell/app_handle.hpp"

namespace vz::app {

void app_setup(shell::AppHandle& app);

}  // namespace vz::app
