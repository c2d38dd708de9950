// The windows: each a top-level GTK window around one web view on the application origin, built
// from its description, placed where the saved state left it, and tracked so that its state can
// be saved again.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "shell/drops.hpp"
#include "shell/gtk_app.hpp"
#include "shell/navigation.hpp"
#include "shell/origin.hpp"
#include "shell/paths.hpp"

namespace vz::shell {

namespace {

// Developer tools and the page's context menu exist only outside release builds.
#if defined(VEVOZODID_TEST_HOOKS) || !defined(NDEBUG)
constexpr bool kDeveloperBuild = true;
#else
constexpr bool kDeveloperBuild = false;
#endif

// The work area of the monitor at (or nearest to) a point; empty without a display.
ScreenArea work_area_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
  if (monitor == nullptr) return {};
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

// The size limits of a window description, as GTK's geometry hints.
void set_size_limits(GtkWindow* gtk, const WindowSpec& window_def) {
  GdkGeometry geometry{};
  int hints = 0;
  if (window_def.min_width || window_def.min_height) {
    geometry.min_width = static_cast<int>(std::lround(window_def.min_width.value_or(0)));
    geometry.min_height = static_cast<int>(std::lround(window_def.min_height.value_or(0)));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (window_def.max_width || window_def.max_height) {
    geometry.max_width = static_cast<int>(std::lround(window_def.max_width.value_or(G_MAXSHORT)));
    geometry.max_height = static_cast<int>(std::lround(window_def.max_height.value_or(G_MAXSHORT)));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

}  // namespace

GtkShell::Window* GtkShell::create_window(const WindowSpec& window_def) {
  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = window_def.label;
  window->page = window_def.page;
  window->view = make_view(*window, window_def);
  connect_view(*window, window_def.native_drag_regions);
  window->gtk = make_toplevel(window_def, window->view);
  const bool visible = place(*window, window_def);
  connect_toplevel(*window);
  gtk_container_add(GTK_CONTAINER(window->gtk), GTK_WIDGET(window->view));
  gtk_application_add_window(app_, window->gtk);

  webkit_web_view_load_uri(window->view, page_url(window_def.page).c_str());
  if (visible) {
    gtk_widget_show_all(GTK_WIDGET(window->gtk));
    // A window of fixed size takes it from its content, which GTK measures only as it shows the
    // window: until then it tells a placeholder (280 by 200 for the mini window), and no configure
    // event need follow to correct it.
    if (!window_def.resizable) gtk_window_get_size(window->gtk, &window->geometry.width, &window->geometry.height);
  } else {
    gtk_widget_show(GTK_WIDGET(window->view));
  }
  Window* raw = window.get();
  windows_[window_def.label] = std::move(window);
  return raw;
}

// The web view on the shared web context, with the page's channel to the shell and its settings.
WebKitWebView* GtkShell::make_view(Window& window, const WindowSpec& window_def) {
  WebKitUserContentManager* content = make_page_channel(window);
  const gboolean automated = options_.automation && window_def.label == "main";
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                            content, "is-controlled-by-automation", automated, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, kDeveloperBuild);
  // Without a GPU every frame WebKit composites is drawn by a software GL: a spectrum redrawn 25
  // times a second then costs most of a core. Painting without compositing costs about a fifth.
  if (!has_gpu_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A document kept in the back/forward cache comes back without running the start-up script: it
  // would hold a key the shell no longer admits and could run answers meant for another document.
  // Going back loads the page again instead, and that document announces itself.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return view;
}

// Where the view may go, its menu, its closing, file drops, window dragging and new documents.
void GtkShell::connect_view(Window& window, bool native_drag_regions) {
  WebKitWebView* view = window.view;
  guard_navigation(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                        WebKitHitTestResult*, gpointer) -> gboolean {
                     return !kDeveloperBuild;  // true: no menu
                   }),
                   nullptr);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     w->shell->remember(*w);
                     gtk_widget_destroy(GTK_WIDGET(w->gtk));
                   }),
                   &window);
  window.drops = std::make_unique<FileDropTarget>(GTK_WIDGET(view), [w = &window](const Json& payload) {
    w->shell->emit_to(*w, kDragDropEvent, payload);
  });
  window.drag = std::make_unique<WindowDrag>(view);
  if (native_drag_regions) window.drag->serve_drag_regions();
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     static_cast<Window*>(data)->shell->reload_ended_page(*static_cast<Window*>(data), reason);
                   }),
                   &window);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // A new document starts without listeners.
                     auto* w = static_cast<Window*>(data);
                     if (event == WEBKIT_LOAD_COMMITTED) w->shell->events_.clear_view(w->label);
                   }),
                   &window);
}

// A view whose web process ended (it crashed, the system ended it for its memory, or it was asked
// to) would show its last frame for good. Its page is loaded again, under a key no document has
// held; the calls the old document waited for are dropped with it, and the new page reads the
// back end's state as any page does at its start.
void GtkShell::reload_ended_page(Window& window, WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "it was ended"
                                                                     : "it crashed";
  shell_logger()->warn("the web process of the window {} ended ({}): its page is loaded again", window.label, why);
  window.keys.forget();
  events_.clear_view(window.label);
  install_bridge(window, webkit_web_view_get_user_content_manager(window.view));
  webkit_web_view_load_uri(window.view, page_url(window.page).c_str());
}

// The top-level window as its description asks: title, size and its limits, frame and stacking.
GtkWindow* GtkShell::make_toplevel(const WindowSpec& window_def, WebKitWebView* view) {
  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk, window_def.title.c_str());
  const int width = static_cast<int>(std::lround(window_def.width));
  const int height = static_cast<int>(std::lround(window_def.height));
  gtk_window_set_default_size(gtk, width, height);
  set_size_limits(gtk, window_def);
  if (!window_def.resizable) {
    // A window that cannot be resized takes its size from its content.
    gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    gtk_window_set_resizable(gtk, FALSE);
  }
  gtk_window_set_decorated(gtk, window_def.decorations);
  gtk_window_set_keep_above(gtk, window_def.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk, window_def.skip_taskbar);
  return gtk;
}

// Puts the window where its saved state left it (else centred when asked) and answers whether it
// is shown.
bool GtkShell::place(Window& window, const WindowSpec& window_def) {
  const auto saved = services_.window_state ? states_.find(window_def.label) : states_.end();
  bool visible = window_def.visible;
  if (saved != states_.end()) {
    const WindowGeometry g = fit_to_area(saved->second, work_area_at(saved->second.x, saved->second.y));
    // A window of fixed size comes back at that size whatever the file holds; only its place is kept.
    if (window_def.resizable) gtk_window_set_default_size(window.gtk, g.width, g.height);
    gtk_window_move(window.gtk, g.x, g.y);
    if (g.maximized) gtk_window_maximize(window.gtk);
    if (g.fullscreen) gtk_window_fullscreen(window.gtk);
    gtk_window_set_decorated(window.gtk, g.decorated);
    visible = g.visible;
  } else if (window_def.centered) {
    gtk_window_set_position(window.gtk, GTK_WIN_POS_CENTER);
  }
  gtk_window_get_size(window.gtk, &window.geometry.width, &window.geometry.height);
  return visible;
}

// The window's state follows it, is taken before it closes, and it leaves the list once destroyed.
void GtkShell::connect_toplevel(Window& window) {
  GtkWidget* gtk = GTK_WIDGET(window.gtk);
  // A window being closed is already hidden when it is destroyed: take its state before.
  g_signal_connect(gtk, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Window*>(data)->shell->remember(*static_cast<Window*>(data));
                     return FALSE;
                   }),
                   &window);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer data) -> gboolean {
                     static_cast<Window*>(data)->shell->track_geometry(*static_cast<Window*>(data));
                     return FALSE;
                   }),
                   &window);
  g_signal_connect(gtk, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto& g = static_cast<Window*>(data)->geometry;
                     g.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     g.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     return FALSE;
                   }),
                   &window);
  g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     w->shell->forget(w->label);
                   }),
                   &window);
}

void GtkShell::forget(const std::string& label) {
  events_.clear_view(label);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  if (services_.window_state) {
    if (!it->second->remembered) remember(*it->second);
    save_states();
  }
  windows_.erase(it);
}

// The normal size and position follow the window while it is neither maximised nor full screen.
void GtkShell::track_geometry(Window& window) {
  if (window.geometry.maximized || window.geometry.fullscreen) return;
  gtk_window_get_size(window.gtk, &window.geometry.width, &window.geometry.height);
  gtk_window_get_position(window.gtk, &window.geometry.x, &window.geometry.y);
}

void GtkShell::remember(Window& window) {
  window.remembered = true;
  window.geometry.visible = gtk_widget_get_visible(GTK_WIDGET(window.gtk));
  window.geometry.decorated = gtk_window_get_decorated(window.gtk);
  states_[window.label] = window.geometry;
}

std::filesystem::path GtkShell::state_file() const { return shell_user_dir() / kWindowStateFile; }

void GtkShell::save_states() {
  if (auto saved = save_window_states(state_file(), states_); !saved)
    shell_logger()->warn("cannot save the window state: {}", saved.error());
}

// On the way out the geometry of every open window is saved.
void GtkShell::save_open_windows() {
  if (!services_.window_state) return;
  for (auto& [label, window] : windows_) remember(*window);
  save_states();
}

}  // namespace vz::shell
