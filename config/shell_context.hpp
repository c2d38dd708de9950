#pragma once
// Hands the application context to the shell in the form the shell takes: the declared main
// window, the window image, the page source (asset table, fallbacks and content policy) and the
// permission check.
#include "config/context.hpp"
#include "shell/context.hpp"

namespace vz::config {

// The shell context keeps the application context alive for as long as it lives itself.
shell::ShellContext to_shell_context(AppContext context);

}  // namespace vz::config
