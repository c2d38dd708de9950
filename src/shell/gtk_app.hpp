#pragma once
// The GTK shell object its files share. gtk_shell.cpp runs the application's lifecycle,
// gtk_handle.cpp answers command bodies (the AppHandle), window.cpp builds and tracks the windows,
// page_calls.cpp carries the calls of a page and the events sent to it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "shell/app_handle.hpp"
#include "shell/bridge.hpp"
#include "shell/drop_target.hpp"
#include "shell/events.hpp"
#include "shell/file_chooser.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/invoke.hpp"
#include "shell/reply.hpp"
#include "shell/window_drag.hpp"
#include "shell/window_state.hpp"

namespace vz::shell {

inline auto shell_logger() { return log::target(log::kApp); }

// A task on GLib's main context. The context owns the task and frees it once it ran (or when the
// source goes away unrun, which drops what the task carries).
gboolean run_task(gpointer task);
void free_task(gpointer task);

class GtkShell final : public AppHandle {
 public:
  GtkShell(ShellContext context, InvokeHandler invoke, SetupStep setup, const ShellOptions& options,
           ShellServices services, Registration registration);
  ~GtkShell() override;

  std::expected<void, std::string> run();

  // AppHandle
  void run_on_main(Task fn) override;
  void emit_all(std::string_view event) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> center_window(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> close_window(std::string_view label) override;
  std::expected<void, std::string> open_window(const WindowSpec& window_def) override;
  DialogChannel::Receiver show_dialog(DialogRequest request) override;
  std::expected<void, std::string> install_tray(TraySpec tray_def) override;
  [[noreturn]] void exit(int status) override;

  // Hands a page the answer to its call `id`, settled after the call's message was handled: to the
  // window `label` while it still shows the document `document`, whose key is `key`
  // (page_calls.cpp).
  void answer_later(const std::string& label, std::string_view key, uint64_t document, uint64_t id, WipedText text);

 private:
  struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    std::string page;  // the application page the view shows
    GtkWindow* gtk = nullptr;
    WebKitWebView* view = nullptr;
    WindowGeometry geometry;  // size and position are those of the normal (not maximised) window
    bool remembered = false;  // its state was taken while it was still shown
    std::unique_ptr<FileDropTarget> drops;
    std::unique_ptr<WindowDrag> drag;
    PageKeys keys;                      // which document of the view may call
    WebKitUserScript* bridge = nullptr;  // the installed start-up script, holding keys.next()
    // The origin of the view's address as last read, beside that address: worked out again only
    // when the address changed (page_calls.cpp, page_origin).
    std::string origin_of_uri;
    std::optional<std::string> origin;
    ~Window() {
      if (bridge) webkit_user_script_unref(bridge);
    }
  };

  Window* find(std::string_view label);
  static const std::optional<std::string>& page_origin(Window& window);

  // Lifecycle (gtk_shell.cpp).
  void fail_startup(std::string message);
  void activate();
  static std::expected<void, std::string> set_default_icon(const RgbaImage& image);
  void create_web_context();
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  // Windows (window.cpp).
  Window* create_window(const WindowSpec& window_def);
  WebKitWebView* make_view(Window& window, const WindowSpec& window_def);
  void connect_view(Window& window, bool native_drag_regions);
  void reload_ended_page(Window& window, WebKitWebProcessTerminationReason reason);
  static GtkWindow* make_toplevel(const WindowSpec& window_def, WebKitWebView* view);
  bool place(Window& window, const WindowSpec& window_def);
  static void connect_toplevel(Window& window);
  void forget(const std::string& label);
  void track_geometry(Window& window);
  void remember(Window& window);
  std::filesystem::path state_file() const;
  void save_states();
  void save_open_windows();

  // Page calls and events (page_calls.cpp).
  static void install_bridge(Window& window, WebKitUserContentManager* content);
  WebKitUserContentManager* make_page_channel(Window& window);
  void emit_to(Window& window, std::string_view event, const Json& payload);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data);
  void handle_call(Window& window, JSCValue* message, WebKitScriptMessageReply* webkit_reply);
  static bool admits_call(Window& window, std::string_view posted, const Reply& reply);
  void dispatch(BridgeCall call, const Reply& reply);

  // A shell operation answers the calling window's page with a value or an error text.
  struct ShellOperation {
    std::string_view name;
    std::expected<Json, std::string> (GtkShell::*run)(Window&, const BridgeCall&);
  };
  void run_shell_operation(Window& window, const BridgeCall& call, const std::string& origin, const Reply& reply);
  std::expected<Json, std::string> listen(Window& window, const BridgeCall& call);
  std::expected<Json, std::string> unlisten(Window& window, const BridgeCall& call);
  std::expected<Json, std::string> start_dragging(Window& window, const BridgeCall&);
  std::expected<Json, std::string> toggle_maximized(Window& window, const BridgeCall&);

  ShellContext context_;
  InvokeHandler invoke_;
  SetupStep setup_;
  ShellOptions options_;
  ShellServices services_;
  WindowStates states_;
  FileChooser chooser_;  // the dialog service, which remembers the last chosen folder
  std::unique_ptr<Tray> tray_;
  Registration registration_;  // owns app_
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  EventRegistry events_;
  std::optional<std::string> failure_;
};

}  // namespace vz::shell
