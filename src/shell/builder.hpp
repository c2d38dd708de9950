#pragma once
// Assembles the desktop shell the way start-up does: its services in order, the program's
// command dispatcher and setup step, then runs it with the application's context.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/invoke.hpp"
#include "shell/options.hpp"

namespace vz::shell {

enum class Service { file_system, os_info, key_value_store, window_state, dialogs, notifications };

class Builder {
 public:
  Builder& service(Service service) {
    services_.push_back(service);
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
  }
  Builder& setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
  }
  Builder& options(ShellOptions options) {
    options_ = std::move(options);
    return *this;
  }
  // Registers the application on the session bus (register_application). Answers whether this
  // start runs the program, handed over to another start of it in the session (which was asked to
  // present its main window), or found one that does not answer: in both this start is then done.
  enum class Registered { here, handed_over, unanswered };
  std::expected<Registered, std::string> register_application();
  // Returns when the event loop ends.
  std::expected<void, std::string> run(ShellContext context);

 private:
  std::optional<Registration> registration_;
  std::vector<Service> services_;
  InvokeHandler invoke_;
  SetupStep setup_;
  ShellOptions options_;
};

// The version of the WebKitGTK library in use, e.g. "2.50.6".
std::string web_view_version();

}  // namespace vz::shell
