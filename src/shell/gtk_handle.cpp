// What the GTK shell does for command bodies: work on the main thread, events to every page,
// the windows by label, dialogs, the tray and the end of the process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/file_chooser.hpp"
#include "shell/gtk_app.hpp"
#include "shell/tray.hpp"

namespace vz::shell {

GtkShell::Window* GtkShell::find(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The idle source owns the heap Task. run_task runs it once and removes the source, and free_task
// deletes it then, or when the source goes away unrun.
void GtkShell::run_on_main(Task fn) { g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(fn)), free_task); }

void GtkShell::emit_all(std::string_view event) {
  // Every window is passed the event with a null payload.
  for (auto& [label, window] : windows_) emit_to(*window, event, nullptr);
}

bool GtkShell::has_window(std::string_view label) { return windows_.contains(label); }

std::expected<void, std::string> GtkShell::center_window(std::string_view label) {
  Window* window = find(label);
  if (!window) return no_window(label);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window->gtk));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->gtk));
  // Fallback order is the monitor showing the window, then the primary, then the first. An
  // unrealised window has no GdkWindow, so it starts at the primary.
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::unexpected("no monitor to centre on");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window->gtk, &width, &height);
  // Centred in the work area and clamped at its corner: a 1200-wide window in a 1000-wide area at
  // x=0 gives (1000-1200)/2 = -100, clamped to 0.
  gtk_window_move(window->gtk, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
  return {};
}

std::expected<void, std::string> GtkShell::show_window(std::string_view label) {
  Window* window = find(label);
  if (!window) return no_window(label);
  // show_all also shows a window never shown before; present then raises it.
  gtk_widget_show_all(GTK_WIDGET(window->gtk));
  gtk_window_present(window->gtk);
  return {};
}

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  Window* window = find(label);
  if (!window) return no_window(label);
  // Focus moves to the web view so keystrokes reach the page.
  gtk_window_present_with_time(window->gtk, GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  return {};
}

std::expected<void, std::string> GtkShell::close_window(std::string_view label) {
  Window* window = find(label);
  if (!window) return no_window(label);
  // Closed at once, not through GTK's queued close (which also skips a window not yet
  // realised): the next lookup already finds no window.
  remember(*window);
  gtk_widget_destroy(GTK_WIDGET(window->gtk));
  return {};
}

std::expected<void, std::string> GtkShell::open_window(const WindowSpec& window_def) {
  // Labels are unique: a second window with a taken label is refused.
  if (windows_.contains(window_def.label)) return std::unexpected("a window labelled " + window_def.label + " already exists");
  if (!create_window(window_def)) return std::unexpected("cannot create the window " + window_def.label);
  return {};
}

DialogChannel::Receiver GtkShell::show_dialog(DialogRequest request) {
  auto [sender, receiver] = DialogChannel::make();
  // The request is handled later on the main thread; the receiver returns at once and the answer
  // arrives through the channel.
  run_on_main([this, sender = std::move(sender), request = std::move(request)]() mutable {
    if (!services_.dialogs) return;  // no dialog service: the channel closes
    // A test configuration answers from its script and shows no dialog.
    if (options_.test_config) return answer_scripted(options_.test_config->dialogs, std::move(sender));
    Window* main = find("main");
    // The dialog is transient for the window labelled main while it exists, else it has no parent.
    chooser_.show(request, main ? main->gtk : nullptr, std::move(sender));
  });
  return std::move(receiver);
}

std::expected<void, std::string> GtkShell::install_tray(TraySpec tray_def) {
  if (tray_) return std::unexpected("the tray is already installed");
  // The context's tray image replaces whatever image the spec carried.
  tray_def.image = context_.tray_image;
  auto tray = install_status_notifier(std::move(tray_def));
  if (!tray) return std::unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

void GtkShell::exit(int status) {
  // std::_Exit runs no atexit handlers and flushes no streams, so the window states are saved and
  // all output is flushed first.
  save_open_windows();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vz::shell
