#include "shell/file_chooser.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vz::shell {

namespace {

GtkFileChooserAction chooser_action(DialogRequest::Kind kind) {
  switch (kind) {
    case DialogRequest::Kind::folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogRequest::Kind::save_file: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogRequest::Kind::open_file: break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

}  // namespace

// A dialog's answer goes to its sender and tells its chooser the folder.
struct FileChooser::Pending {
  FileChooser* chooser;
  DialogChannel::Sender sender;
};

// Every dialog opens in a real folder so that its Open answers at once (left to itself GTK starts
// on "Recent", where no folder can be chosen and Open stays disabled).
std::string FileChooser::start_folder() const {
  if (!last_folder_.empty() && g_file_test(last_folder_.c_str(), G_FILE_TEST_IS_DIR)) return last_folder_;
  return g_get_home_dir();
}

void FileChooser::on_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
      path = file;
      g_free(file);
    }
  }
  if (path) {
    const bool folder = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(native)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    if (folder) {
      pending->chooser->last_folder_ = *path;
    } else {
      gchar* parent = g_path_get_dirname(path->c_str());
      pending->chooser->last_folder_ = parent;
      g_free(parent);
    }
  }
  pending->sender.send(std::move(path));
  g_object_unref(native);
}

void FileChooser::show(const DialogRequest& request, GtkWindow* parent, DialogChannel::Sender sender) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, chooser_action(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (request.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter->name.c_str());
    for (const auto& ext : request.filter->extensions)
      gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  if (request.kind == DialogRequest::Kind::save_file && !request.suggested_name.empty())
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  // The sender lives as long as the handler: a dialog destroyed unanswered closes the channel.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), new Pending{this, std::move(sender)},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, G_CONNECT_DEFAULT);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vz::shell
