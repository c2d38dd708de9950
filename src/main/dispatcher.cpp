#include "main/dispatcher.hpp"

#include <utility>

namespace vz::app {

namespace {

void settle(const shell::Reply& reply, Outcome outcome) {
  if (outcome) reply.resolve(std::move(*outcome));
  else reply.reject(Json(std::move(outcome).error()));
}

}  // namespace

Dispatcher::Dispatcher(const CommandTable& table, Runtime& workers, Runtime& network, AppState& state)
    : table_(table), workers_(workers), network_(network), state_(state) {}

bool Dispatcher::invoke_handler(Call call) const {
  // A name not in the table is the caller's to refuse; its reply stays unsettled here.
  const CommandTable::Command* command = table_.find(call.name);
  if (command == nullptr) return false;
  // A body that breaks an invariant ends only its own call: run_guarded reports it and the
  // dropped reply rejects with "command ended without an answer".
  auto job = [command, name = std::move(call.name), args = std::move(call.args), reply = std::move(call.reply),
              app = &call.app, state = &state_] {
    Context context{*app, *state};
    settle(reply, command->handler(*args, name, context));
  };
  switch (command->run) {
    case Run::sync: run_guarded(std::move(job)); break;
    case Run::network: network_.spawn(std::move(job)); break;
    case Run::poll:
    case Run::task:
      if (command->strand == nullptr) {
        workers_.spawn(std::move(job));
      } else if (Strand* strand = command->strand(state_)) {
        if (command->run == Run::poll && strand->run_here_if_idle([&job] { run_guarded([&job] { job(); }); })) break;
        workers_.spawn_on(*strand, std::move(job));
      } else {
        run_guarded([] { broken_invariant("a command uses a part of the state that is missing"); });
      }
      break;
  }
  return true;
}

}  // namespace vz::app
