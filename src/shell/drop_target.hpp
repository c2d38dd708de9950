#pragma once
// Files dragged in from another program onto a web view. They never reach WebKit (which would
// load a dropped file in the view): the shell answers the drag itself and hands the page's
// notifications (drops.hpp) to its owner. Drags that start inside the program, or carry no file
// list, stay WebKit's own.
#include <gtk/gtk.h>

#include <functional>

#include "common/json.hpp"

namespace vz::shell {

class FileDropTarget {
 public:
  // Receives each drag_drop_payload meant for the page, on the main thread.
  using Notify = std::function<void(const Json& payload)>;

  // Takes the file drags on `view`; the window that holds the view owns the target.
  FileDropTarget(GtkWidget* view, Notify notify);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self);
  static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                      guint time, gpointer self);
  void moved();
  void cancel_pending_leave();

  Notify notify_;
  bool over_ = false;           // a file drag from another program is over the view
  bool awaiting_drop_ = false;  // its drop was taken and its file list asked for
  guint pending_leave_ = 0;     // idle source of a "leave" that a drop may still cancel
};

}  // namespace vz::shell
