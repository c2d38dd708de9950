#pragma once
// The dialog service's native dialogs: GTK's file chooser (a desktop portal's where one runs),
// modal and transient for the given window.
#include <gtk/gtk.h>

#include <string>

#include "shell/dialogs.hpp"

namespace vz::shell {

// Owned by the shell, used on the main thread only. It remembers the folder of the last choice:
// the folder a folder dialog chose, or the one holding the file an open or save dialog chose.
class FileChooser {
 public:
  // Opens the dialog and returns; the chosen path, or none when the user cancels, goes to `sender`
  // once the user answers. Every dialog opens in the folder of the previous choice (while it
  // exists), else in the home folder. The chooser outlives every dialog it opened.
  void show(const DialogRequest& request, GtkWindow* parent, DialogChannel::Sender sender);

 private:
  struct Pending;
  static void on_response(GtkNativeDialog* native, gint response, gpointer data);
  std::string start_folder() const;

  std::string last_folder_;
};

}  // namespace vz::shell
