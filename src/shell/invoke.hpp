#pragma once
// How the shell hands a page call to the program, and the program's setup step.
#include <functional>
#include <string>

#include "common/json.hpp"
#include "shell/app_handle.hpp"
#include "shell/reply.hpp"

namespace vz::shell {

// Called on the main thread for every page call that is not a shell operation. Returns false
// only for a name the program does not know; the shell then rejects with "Command {name} not found".
using InvokeHandler = std::function<bool(std::string name, Json args, Reply reply, AppHandle& app)>;

// Runs once on the main thread after the main window exists and before the event loop.
using SetupStep = std::function<void(AppHandle& app)>;

}  // namespace vz::shell
