/*
 * Wraps shell::register_application and shell::run behind the builder. register_application
 * records which of three outcomes the registration reached and keeps the registration for run,
 * which turns the service list into flags and moves the collected parts into the shell.
 */
#include "shell/builder.hpp"

#include <webkit2/webkit2.h>

namespace vz::shell {

std::expected<Builder::Registered, std::string> Builder::register_application() {
  auto registered = shell::register_application();
  if (!registered) return std::unexpected(registered.error());
  // handed_over is tested before unanswered.
  const Registered outcome = registered->handed_over()  ? Registered::handed_over
                             : registered->unanswered() ? Registered::unanswered
                                                        : Registered::here;
  registration_ = std::move(*registered);
  return outcome;
}

std::expected<void, std::string> Builder::run(ShellContext context) {
  ShellServices services;
  // Only window_state and dialogs become flags here; the other services in the list have no effect
  // on ShellServices.
  for (Service s : services_) {
    if (s == Service::window_state) services.window_state = true;
    if (s == Service::dialogs) services.dialogs = true;
  }
  // The handler, the setup step and the registration are moved out of the builder.
  return shell::run(std::move(context), std::move(invoke_), std::move(setup_), options_, services,
                    std::move(registration_));
}

std::string web_view_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace vz::shell
