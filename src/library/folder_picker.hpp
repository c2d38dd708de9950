#pragma once
// "cmd_pick_folder": the native folder dialog, one folder, no title or filters (the shell opens it
// in the folder chosen last, else the home folder).
#include <expected>
#include <optional>
#include <string>

#include "common/dialogs.hpp"

namespace vz::library {

// The chosen folder, none when the user cancels, "channel closed" when the dialog service drops
// its answer. Waits on the calling task's thread while the dialog is open.
std::expected<std::optional<std::string>, std::string> cmd_pick_folder(dialogs::DialogHost& app);

}  // namespace vz::library
