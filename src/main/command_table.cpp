#include "main/command_table.hpp"

namespace vz::app {

audio::AudioEngine& audio_engine(Context& context) {
  if (!context.state.audio || !context.state.audio->engine) broken_invariant("the audio part of the state is missing");
  return *context.state.audio->engine;
}

wallet::WalletState& wallet_state(Context& context) {
  if (!context.state.wallet || !context.state.wallet->state) broken_invariant("the wallet part of the state is missing");
  return *context.state.wallet->state;
}

const CommandTable::Command* CommandTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  for (const auto& [name, command] : rows_) out.push_back(name);
  return out;
}

void CommandTable::add(std::string name, Run run, Handler handler) {
  if (rows_.contains(name)) broken_invariant("command registered twice: " + name);
  rows_.emplace(std::move(name), Command{run, std::move(handler)});
}

}  // namespace vz::app
