#pragma once
// The dispatcher: delivers one page call to its row of the command table. It knows nothing of
// GTK; the shell hands it the call and a reply that may be settled from any thread.
#include <string>

#include "common/json.hpp"
#include "common/runtime.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"
#include "shell/app_handle.hpp"
#include "shell/bridge.hpp"
#include "shell/reply.hpp"

namespace vz::app {

struct Call {
  std::string name;
  shell::WipedJson args;  // an object with camelCase keys; its strings are zeroed once the call is done
  shell::Reply reply;
  shell::AppHandle& app;  // lives as long as the shell
};

class Dispatcher {
 public:
  // The table, the runtimes and the state outlive every call and task. Network commands run on
  // `network`, so that waiting on a slow peer never takes a worker that other commands need.
  Dispatcher(const CommandTable& table, Runtime& workers, Runtime& network, AppState& state);

  // Sync commands are read, run and answered before this returns (on the caller's thread, the
  // main thread), and so are polls whose strand is idle; task commands are started on the runtime
  // and answered when they end. Returns false only for a name not in the table, whose reply it
  // leaves to the caller (the shell refuses the call with "Command {name} not found").
  bool invoke_handler(Call call) const;

 private:
  const CommandTable& table_;
  Runtime& workers_;
  Runtime& network_;
  AppState& state_;
};

}  // namespace vz::app
