/*
 * Starts a window-manager move of the view's toplevel only once the page has armed it and the
 * pointer, still pressed, has gone past the drag threshold. The button handlers keep held_ as the
 * screen point of a primary press still down. press() copies that point into from_, and on_motion
 * turns from_ into the move. A primary release, or motion with button 1 no longer down, clears
 * both. serve_drag_regions drives press() and the maximise toggle from messages sent by its own
 * injected script.
 */
#include "shell/window_drag.hpp"

#include <string>

#include "shell/bridge.hpp"
#include "shell/bridge_scripts.hpp"

namespace vz::shell {

// The view's own button events tell where the primary button went down and whether it is still
// held; the page sees them all the same.
WindowDrag::WindowDrag(WebKitWebView* view) : view_(view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), this);
}

gboolean WindowDrag::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Root coordinates, truncated to int, so the move can start later from the screen point of the
  // press itself; other buttons leave held_ as it was.
  if (event->button == GDK_BUTTON_PRIMARY)
    static_cast<WindowDrag*>(self)->held_ = {static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
  return FALSE;
}

gboolean WindowDrag::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button == GDK_BUTTON_PRIMARY) {
    auto* drag = static_cast<WindowDrag*>(self);
    // Clearing held_ here is what makes a region message that arrives after the release arm
    // nothing, since press() then copies an empty value.
    drag->held_.reset();
    drag->from_.reset();
  }
  return FALSE;
}

GtkWindow* WindowDrag::window() const { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view_))); }

void WindowDrag::press() { from_ = held_; }

gboolean WindowDrag::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* drag = static_cast<WindowDrag*>(self);
  // Unarmed motion passes through untouched, and FALSE lets the page see it.
  if (!drag->from_) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {  // its release went elsewhere
    drag->held_.reset();
    drag->from_.reset();
    return FALSE;
  }
  const auto [x, y] = *drag->from_;
  // Compares the press point with the pointer now, both on screen; with a threshold of 8 pixels, a
  // press at (100,100) does not move the window at (105,104) but does at (109,100).
  if (!gtk_drag_check_threshold(widget, x, y, static_cast<int>(event->x_root), static_cast<int>(event->y_root)))
    return FALSE;
  drag->held_.reset();  // the window manager takes the release
  drag->from_.reset();
  // The move starts from the original press point, not the current one, and TRUE keeps this motion
  // from the page.
  gtk_window_begin_move_drag(drag->window(), GDK_BUTTON_PRIMARY, x, y, event->time);
  return TRUE;
}

void WindowDrag::serve_drag_regions() {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  // Copied into strings so that c_str() hands null-terminated text to the C calls.
  const std::string script(drag_region_script());
  const std::string world(kDragRegionWorld), handler(kDragRegionHandler);
  WebKitUserScript* regions =
      webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, regions);
  webkit_user_script_unref(regions);
  // Connected with the handler's name as the signal detail, so only messages on that handler reach
  // on_region_press; registration follows in the same world as the script.
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_region_press),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
}

gboolean WindowDrag::on_region_press(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     gpointer self) {
  auto* drag = static_cast<WindowDrag*>(self);
  // A message that is not a string becomes empty text, which matches neither command but is still
  // answered.
  char* raw = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  const std::string press = raw ? raw : "";
  g_free(raw);
  if (press == "press") {
    drag->press();
  } else if (press == "double" && gtk_window_get_resizable(drag->window())) {
    toggle_maximize(drag->window());  // a window of fixed size keeps it
  }
  // Every message gets a null reply so the script's pending call settles; TRUE tells WebKit the
  // reply has been handled here.
  JSCValue* done = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, done);
  g_object_unref(done);
  return TRUE;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace vz::shell
