#pragma once
// The desktop shell: the GTK application and its main loop, the windows by label, each with a
// web view on the application origin, the URI scheme that serves the pages, the bridge that
// carries page calls to the program and events back to the pages.
#include <expected>
#include <string>

#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/options.hpp"

namespace vz::shell {

// The services start-up registered.
struct ShellServices {
  bool window_state = false;  // geometry of every window saved and restored
  bool dialogs = false;
};

// Creates the main window from the context, runs `setup`, then runs the event loop on the calling
// (main) thread until the last window closes or the program quits. An error means the shell could
// not be built or its loop failed.
std::expected<void, std::string> run(ShellContext context, InvokeHandler invoke, SetupStep setup,
                                     const ShellOptions& options, ShellServices services = {});

}  // namespace vz::shell
