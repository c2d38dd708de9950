/*
 * Looks up rows by their exact name and adds new rows, refusing a name that is already present.
 */
#include "main/command_table.hpp"

namespace vz::app {

const CommandTable::Command* CommandTable::find(std::string_view name) const {
  // With std::less<>, the string_view is searched for directly, without building a std::string.
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

void CommandTable::add_row(std::string name, Command command) {
  if (rows_.contains(name)) broken_invariant("command registered twice: " + name);
  rows_.emplace(std::move(name), std::move(command));
}

}  // namespace vz::app
