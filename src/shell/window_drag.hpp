#pragma once
// Moving a window from its page: a press on a drag region arms the move, which starts only once
// the pointer, still pressed, has gone past the drag threshold. The window manager's move grab
// would otherwise take the second press of a double click, which the page needs to toggle
// maximise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <utility>

namespace vz::shell {

class WindowDrag {
 public:
  // Follows the pointer over `view`; the window moved is the view's toplevel.
  explicit WindowDrag(WebKitWebView* view);
  WindowDrag(const WindowDrag&) = delete;
  WindowDrag& operator=(const WindowDrag&) = delete;

  // The page's drag region was pressed. The move is measured from where the press happened, so a
  // page that answers late still moves the window the whole way the pointer goes. A button
  // already let go makes it a click: nothing moves.
  void press();

  // The shell serves the page's ".titlebar-drag" parts itself, from the script of its own world
  // (bridge.hpp): a press arms the move, a double click toggles maximise unless the window has a
  // fixed size. Before the page loads.
  void serve_drag_regions();

 private:
  GtkWindow* window() const;
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean on_region_press(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self);

  WebKitWebView* view_;
  std::optional<std::pair<int, int>> held_;  // screen point of the primary press still held
  std::optional<std::pair<int, int>> from_;  // the same, once a drag region has armed the move
};

void toggle_maximize(GtkWindow* window);

}  // namespace vz::shell
