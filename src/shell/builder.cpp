#include "shell/builder.hpp"

#include <webkit2/webkit2.h>

#include "shell/gtk_shell.hpp"

namespace vz::shell {

std::expected<void, std::string> Builder::run(ShellContext context) {
  return shell::run(std::move(context), std::move(invoke_), std::move(setup_), options_);
}

std::string web_view_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace vz::shell
