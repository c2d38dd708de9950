/*
 * Lets the page see file drags that come from outside the application. FileDropTarget hooks the
 * view's drag signals and turns them into enter, over, leave and drop payloads passed to notify.
 * over_ records that the page has been told of an enter. pending_leave_ holds the idle source of a
 * deferred leave, and awaiting_drop_ ties arriving data to a drop this target accepted. Drags that
 * are not outside file drags get FALSE and go on to WebKit.
 */
#include "shell/drop_target.hpp"

#include <string>
#include <utility>

#include "shell/drops.hpp"

namespace vz::shell {

namespace {

bool is_outside_file_drag(GdkDragContext* context) {
  // A source widget in this process means the drag began inside the application.
  if (gtk_drag_get_source_widget(context)) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListType.data());
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

}  // namespace

// The handlers run before WebKit's and end the signal's emission when they take the drag.
FileDropTarget::FileDropTarget(GtkWidget* view, Notify notify) : notify_(std::move(notify)) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

// Removes a deferred leave, so its idle callback never runs with a destroyed target.
FileDropTarget::~FileDropTarget() { cancel_pending_leave(); }

void FileDropTarget::cancel_pending_leave() {
  if (pending_leave_) g_source_remove(pending_leave_);
  pending_leave_ = 0;
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  if (!is_outside_file_drag(context)) return FALSE;
  static_cast<FileDropTarget*>(self)->moved();
  // Offering a copy and returning TRUE keeps WebKit's own motion handler out of this drag.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void FileDropTarget::moved() {
  if (pending_leave_) {
    // Back in before the leave went out: the drag never left as far as the page can tell.
    cancel_pending_leave();
    over_ = true;
  }
  // The first motion is reported as enter and each later one as over; a motion that cancels a
  // pending leave counts as over.
  const DragPhase phase = over_ ? DragPhase::over : DragPhase::enter;
  over_ = true;
  notify_(drag_drop_payload(phase));
}

// GTK sends a leave before every drop too, so the leave waits for the main loop's next turn,
// where a drop has already taken it back.
void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  // Nothing was announced for this drag, so the leave is left to WebKit.
  if (!target->over_) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  target->over_ = false;
  target->cancel_pending_leave();
  // The source id is cleared before notify runs, so a later cancel does not remove an idle source
  // that has already finished.
  target->pending_leave_ = g_idle_add(+[](gpointer data) -> gboolean {
    auto* left = static_cast<FileDropTarget*>(data);
    left->pending_leave_ = 0;
    left->notify_(drag_drop_payload(DragPhase::leave));
    return G_SOURCE_REMOVE;
  }, target);
}

gboolean FileDropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  if (!is_outside_file_drag(context)) return FALSE;
  auto* target = static_cast<FileDropTarget*>(self);
  // Cancels the leave GTK sent just before this drop, so the page sees a drop without a leave.
  target->cancel_pending_leave();
  target->over_ = false;
  target->awaiting_drop_ = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListType.data()), time);
  return TRUE;
}

void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                             guint, guint time, gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  // Data that this target did not request goes on to WebKit.
  if (!target->awaiting_drop_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  target->awaiting_drop_ = false;
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  const std::string list =
      bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
  // The drop is marked successful, with no request to delete the source's data.
  gtk_drag_finish(context, TRUE, FALSE, time);
  target->notify_(drag_drop_payload(DragPhase::drop, dropped_paths(list)));
}

}  // namespace vz::shell
