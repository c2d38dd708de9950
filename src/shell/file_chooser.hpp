#pragma once
// The dialog service's native dialogs: GTK's file chooser (a desktop portal's where one runs),
// modal and transient for the given window.
#include <gtk/gtk.h>

#include "shell/dialogs.hpp"

namespace vz::shell {

// Main thread. Opens the dialog and returns; the chosen path, or none when the user cancels,
// goes to `sender` once the user answers. Every dialog opens in the folder of the previous choice
// (while it exists), else in the home folder.
void show_file_chooser(const DialogRequest& request, GtkWindow* parent, DialogChannel::Sender sender);

}  // namespace vz::shell
