#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "common/secret.hpp"
#include "shell/bridge.hpp"
#include "shell/dialogs.hpp"
#include "shell/drop_target.hpp"
#include "shell/drops.hpp"
#include "shell/events.hpp"
#include "shell/file_chooser.hpp"
#include "shell/origin.hpp"
#include "shell/paths.hpp"
#include "shell/scheme.hpp"
#include "shell/window_drag.hpp"
#include "shell/window_state.hpp"

namespace vz::shell {

namespace {

// Developer tools and the page's context menu exist only outside release builds.
#if defined(VEVOZODID_TEST_HOOKS) || !defined(NDEBUG)
constexpr bool kDeveloperBuild = true;
#else
constexpr bool kDeveloperBuild = false;
#endif

auto logger() { return log::target(log::kApp); }

// A task on GLib's main context. The context owns the task and frees it once it ran (or when the
// source goes away unrun, which drops what the task carries).
gboolean run_task(gpointer task) {
  run_guarded(std::move(*static_cast<Task*>(task)));
  return G_SOURCE_REMOVE;
}

void free_task(gpointer task) { delete static_cast<Task*>(task); }

// A page call waiting for its answer. The answer is handed to WebKit on the main thread only.
struct PendingAnswer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Hands the answer's text to the page; the text is zeroed when it is dropped here.
void answer_page(const PendingAnswer& pending, WipedText text) {
  text.append(std::string_view("", 1));  // the terminating NUL
  JSCValue* answer = jsc_value_new_string(pending.context, text.data());
  webkit_script_message_reply_return_value(pending.reply, answer);
  g_object_unref(answer);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

Reply make_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  PendingAnswer pending{webkit_script_message_reply_ref(reply),
                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // `deliver` runs exactly once, on the thread that settles. On the main thread the page gets its
  // answer at once; from a worker it is queued there. The value's strings are zeroed once the
  // text is made.
  return Reply([pending](bool ok, Json value) {
    WipedText text = envelope(ok, value);
    wipe_strings(value);
    if (g_main_context_is_owner(g_main_context_default())) return answer_page(pending, std::move(text));
    Task answer = [pending, text = std::move(text)]() mutable { answer_page(pending, std::move(text)); };
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(answer)), free_task);
  });
}

// The text of a posted message for as long as the call is read, zeroed afterwards.
class PostedText {
 public:
  explicit PostedText(JSCValue* message) {
    if (!jsc_value_is_string(message)) return;
    text_ = jsc_value_to_string(message);
    size_ = text_ ? std::strlen(text_) : 0;
  }
  ~PostedText() {
    if (text_ != nullptr) memzero(text_, size_);
    g_free(text_);
  }
  PostedText(const PostedText&) = delete;
  PostedText& operator=(const PostedText&) = delete;

  std::string_view view() const { return {text_ ? text_ : "", size_}; }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

void open_in_browser(const char* uri) {
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          logger()->warn("cannot open the browser: {}", error ? error->message : "unknown error");
          if (error) g_error_free(error);
        }
      },
      nullptr);
}

std::expected<std::uint64_t, std::string> read_id(const Json& args, std::string_view op) {
  const auto it = args.find("id");
  if (it == args.end() || !it->is_number_unsigned())
    return std::unexpected("invalid args `id` for command `" + std::string(op) + "`: expected an unsigned integer");
  return it->get<std::uint64_t>();
}

// The work area of the monitor at (or nearest to) a point; empty without a display.
ScreenArea work_area_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
  if (monitor == nullptr) return {};
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

class GtkShell final : public AppHandle {
 public:
  GtkShell(ShellContext context, InvokeHandler invoke, SetupStep setup, const ShellOptions& options,
           ShellServices services)
      : context_(std::move(context)),
        invoke_(std::move(invoke)),
        setup_(std::move(setup)),
        options_(options),
        services_(services) {}

  ~GtkShell() override {
    std::vector<GtkWidget*> open;
    for (auto& [label, window] : windows_) open.push_back(GTK_WIDGET(window->gtk));
    for (GtkWidget* widget : open) gtk_widget_destroy(widget);
    if (web_context_) g_object_unref(web_context_);
    if (app_) g_object_unref(app_);
  }

  std::expected<void, std::string> run() {
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    g_set_prgname("vevozodid");
    g_set_application_name("VevoZodid");
    app_ = gtk_application_new(kShellIdentifier, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<GtkShell*>(self)->activate();
                     }),
                     this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<GtkShell*>(self)->save_open_windows();
                     }),
                     this);
    const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
    if (failure_) return std::unexpected(*failure_);
    if (status != 0) return std::unexpected("event loop ended with status " + std::to_string(status));
    return {};
  }

  // AppHandle
  void run_on_main(Task fn) override { g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(fn)), free_task); }

  void emit_all(std::string_view event) override {
    for (auto& [label, window] : windows_) emit_to(*window, event, nullptr);
  }

  bool has_window(std::string_view label) override { return windows_.contains(label); }

  std::expected<void, std::string> center_window(std::string_view label) override {
    Window* window = find(label);
    if (!window) return no_window(label);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window->gtk));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->gtk));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::unexpected("no monitor to centre on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window->gtk, &width, &height);
    gtk_window_move(window->gtk, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
    return {};
  }

  std::expected<void, std::string> show_window(std::string_view label) override {
    Window* window = find(label);
    if (!window) return no_window(label);
    gtk_widget_show_all(GTK_WIDGET(window->gtk));
    gtk_window_present(window->gtk);
    return {};
  }

  std::expected<void, std::string> focus_window(std::string_view label) override {
    Window* window = find(label);
    if (!window) return no_window(label);
    gtk_window_present_with_time(window->gtk, GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
    return {};
  }

  std::expected<void, std::string> close_window(std::string_view label) override {
    Window* window = find(label);
    if (!window) return no_window(label);
    // Closed at once, not through GTK's queued close (which also skips a window not yet
    // realised): the next lookup already finds no window.
    remember(*window);
    gtk_widget_destroy(GTK_WIDGET(window->gtk));
    return {};
  }

  std::expected<void, std::string> open_window(const WindowSpec& window_def) override {
    if (windows_.contains(window_def.label)) return std::unexpected("a window labelled " + window_def.label + " already exists");
    if (!create_window(window_def)) return std::unexpected("cannot create the window " + window_def.label);
    return {};
  }

  DialogChannel::Receiver show_dialog(DialogRequest request) override {
    auto [sender, receiver] = DialogChannel::make();
    run_on_main([this, sender = std::move(sender), request = std::move(request)]() mutable {
      if (!services_.dialogs) return;  // no dialog service: the channel closes
      if (options_.test_config) return answer_scripted(options_.test_config->dialogs, std::move(sender));
      Window* main = find("main");
      show_file_chooser(request, main ? main->gtk : nullptr, std::move(sender));
    });
    return std::move(receiver);
  }

  std::expected<void, std::string> install_tray(TraySpec tray_def) override {
    if (tray_) return std::unexpected("the tray is already installed");
    tray_def.image = context_.tray_image;
    auto tray = install_status_notifier(std::move(tray_def));
    if (!tray) return std::unexpected(tray.error());
    tray_ = std::move(*tray);
    return {};
  }

  [[noreturn]] void exit(int status) override {
    save_open_windows();
    std::fflush(nullptr);
    std::_Exit(status);
  }

 private:
  struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWindow* gtk = nullptr;
    WebKitWebView* view = nullptr;
    WindowGeometry geometry;  // size and position are those of the normal (not maximised) window
    bool remembered = false;  // its state was taken while it was still shown
    std::unique_ptr<FileDropTarget> drops;
    std::unique_ptr<WindowDrag> drag;
    PageKeys keys;                      // which document of the view may call
    WebKitUserScript* bridge = nullptr;  // the installed start-up script, holding keys.next()
    ~Window() {
      if (bridge) webkit_user_script_unref(bridge);
    }
  };

  // The top frame's start-up script with the key for the next document, in place of the last one.
  static void install_bridge(Window& window, WebKitUserContentManager* content) {
    if (window.bridge) {
      webkit_user_content_manager_remove_script(content, window.bridge);
      webkit_user_script_unref(window.bridge);
    }
    const std::string script = bridge_script(window.keys.next());
    window.bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, window.bridge);
  }

  void emit_to(Window& window, std::string_view event, const Json& payload) {
    if (!events_.listens(window.label, event)) return;
    const std::string script = emit_script(event, payload);
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  Window* find(std::string_view label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  void fail_startup(std::string message) {
    failure_ = std::move(message);
    g_application_quit(G_APPLICATION(app_));
  }

  void activate() {
    if (web_context_) return;  // a second activation changes nothing
    if (context_.window_image) {
      if (auto icon = set_default_icon(*context_.window_image); !icon) logger()->warn("{}", icon.error());
    }
    create_web_context();
    if (services_.window_state) states_ = load_window_states(state_file());
    Window* main = create_window(context_.main_window);
    if (!main) return fail_startup("cannot create the window " + context_.main_window.label);
    if (setup_) run_guarded([&] { setup_(*this); });
  }

  static std::expected<void, std::string> set_default_icon(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{4} * image.width * image.height)
      return std::unexpected("window image has the wrong size");
    GBytes* bytes = g_bytes_new_static(image.pixels.data(), image.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    return {};
  }

  void create_web_context() {
    // Local storage and the other site data of both windows live in the shell's per-user folder.
    const std::string data_dir = (shell_user_dir() / "webkit").string();
    const std::string cache_dir = (shell_cache_dir() / "webkit").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Two local pages and no browsing: no back-forward page cache, a small memory cache.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_app_scheme(web_context_, &context_.pages);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  // WebKitWebDriver drives the main window's web view as its browser.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "VevoZodid");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                       Window* main = static_cast<GtkShell*>(data)->find("main");
                       return main ? main->view : nullptr;
                     }),
                     self);
  }

  Window* create_window(const WindowSpec& window_def) {
    auto window = std::make_unique<Window>();
    window->shell = this;
    window->label = window_def.label;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_bridge(*window, content);
    const std::string handler(kMessageHandler);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                     window.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);

    const gboolean automated = options_.automation && window_def.label == "main";
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                              content, "is-controlled-by-automation", automated, nullptr));
    g_object_unref(content);
    window->view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, kDeveloperBuild);
    // Without a GPU every frame WebKit composites is drawn by a software GL: a spectrum redrawn 25
    // times a second then costs most of a core. Painting without compositing costs about a fifth.
    if (!has_gpu_render_node())
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(view, "create", G_CALLBACK(on_create), window.get());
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
                     window.get());
    window->drops = std::make_unique<FileDropTarget>(GTK_WIDGET(view), [w = window.get()](const Json& payload) {
      w->shell->emit_to(*w, kDragDropEvent, payload);
    });
    window->drag = std::make_unique<WindowDrag>(view);
    if (window_def.native_drag_regions) window->drag->serve_drag_regions();
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       // A new document starts without listeners.
                       auto* w = static_cast<Window*>(data);
                       if (event == WEBKIT_LOAD_COMMITTED) w->shell->events_.clear_view(w->label);
                     }),
                     window.get());

    GtkWidget* gtk = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->gtk = GTK_WINDOW(gtk);
    gtk_window_set_title(window->gtk, window_def.title.c_str());
    const int width = static_cast<int>(std::lround(window_def.width));
    const int height = static_cast<int>(std::lround(window_def.height));
    gtk_window_set_default_size(window->gtk, width, height);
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
    if (hints) gtk_window_set_geometry_hints(window->gtk, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    if (!window_def.resizable) {
      // A window that cannot be resized takes its size from its content.
      gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
      gtk_window_set_resizable(window->gtk, FALSE);
    }
    gtk_window_set_decorated(window->gtk, window_def.decorations);
    gtk_window_set_keep_above(window->gtk, window_def.always_on_top);
    gtk_window_set_skip_taskbar_hint(window->gtk, window_def.skip_taskbar);
    const auto saved = services_.window_state ? states_.find(window_def.label) : states_.end();
    bool visible = window_def.visible;
    if (saved != states_.end()) {
      const WindowGeometry g = fit_to_area(saved->second, work_area_at(saved->second.x, saved->second.y));
      // A window of fixed size comes back at that size whatever the file holds; only its place is kept.
      if (window_def.resizable) gtk_window_set_default_size(window->gtk, g.width, g.height);
      gtk_window_move(window->gtk, g.x, g.y);
      if (g.maximized) gtk_window_maximize(window->gtk);
      if (g.fullscreen) gtk_window_fullscreen(window->gtk);
      gtk_window_set_decorated(window->gtk, g.decorated);
      visible = g.visible;
    } else if (window_def.centered) {
      gtk_window_set_position(window->gtk, GTK_WIN_POS_CENTER);
    }
    gtk_window_get_size(window->gtk, &window->geometry.width, &window->geometry.height);
    // A window being closed is already hidden when it is destroyed: take its state before.
    g_signal_connect(gtk, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       static_cast<Window*>(data)->shell->remember(*static_cast<Window*>(data));
                       return FALSE;
                     }),
                     window.get());
    g_signal_connect(gtk, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer data) -> gboolean {
                       static_cast<Window*>(data)->shell->track_geometry(*static_cast<Window*>(data));
                       return FALSE;
                     }),
                     window.get());
    g_signal_connect(gtk, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                       auto& g = static_cast<Window*>(data)->geometry;
                       g.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                       g.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                       return FALSE;
                     }),
                     window.get());
    gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(view));
    gtk_application_add_window(app_, window->gtk);
    g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* w = static_cast<Window*>(data);
                       w->shell->forget(w->label);
                     }),
                     window.get());

    webkit_web_view_load_uri(view, page_url(window_def.page).c_str());
    if (visible) {
      gtk_widget_show_all(gtk);
    } else {
      gtk_widget_show(GTK_WIDGET(view));
    }
    Window* raw = window.get();
    windows_[window_def.label] = std::move(window);
    return raw;
  }

  void forget(const std::string& label) {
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
  void track_geometry(Window& window) {
    if (window.geometry.maximized || window.geometry.fullscreen) return;
    gtk_window_get_size(window.gtk, &window.geometry.width, &window.geometry.height);
    gtk_window_get_position(window.gtk, &window.geometry.x, &window.geometry.y);
  }

  void remember(Window& window) {
    window.remembered = true;
    window.geometry.visible = gtk_widget_get_visible(GTK_WIDGET(window.gtk));
    window.geometry.decorated = gtk_window_get_decorated(window.gtk);
    states_[window.label] = window.geometry;
  }

  std::filesystem::path state_file() const { return shell_user_dir() / kWindowStateFile; }

  void save_states() {
    if (auto saved = save_window_states(state_file(), states_); !saved)
      logger()->warn("cannot save the window state: {}", saved.error());
  }

  // On the way out the geometry of every open window is saved.
  void save_open_windows() {
    if (!services_.window_state) return;
    for (auto& [label, window] : windows_) remember(*window);
    save_states();
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const Navigation verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                   ? new_window_verdict(target)
                                   : navigation_verdict(target, webkit_navigation_action_is_user_gesture(action));
    if (verdict == Navigation::allow) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == Navigation::open_in_browser) open_in_browser(target.c_str());
    return TRUE;
  }

  // window.open: no second web view ever opens; an https page goes to the user's browser.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && new_window_verdict(uri) == Navigation::open_in_browser) open_in_browser(uri);
    return nullptr;
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->shell->handle_call(*window, message, reply);
    return TRUE;
  }

  void handle_call(Window& window, JSCValue* message, WebKitScriptMessageReply* webkit_reply) {
    const PostedText text(message);
    Reply reply = make_reply(message, webkit_reply);
    // Only the top frame's bridge holds the page's key; any other frame of the page (or a page
    // script posting to the handler itself) is refused before anything of its call is read.
    const std::string_view posted = text.view();
    if (posted.size() == kPageKeyLength) {
      switch (window.keys.announce(posted)) {
        case PageKeys::Announced::renewed:
          install_bridge(window, webkit_web_view_get_user_content_manager(window.view));
          [[fallthrough]];
        case PageKeys::Announced::kept: reply.resolve(nullptr); return;
        case PageKeys::Announced::refused: reply.reject(refusal_text(posted)); return;
      }
    }
    if (!window.keys.admits(posted.substr(0, kPageKeyLength))) {
      reply.reject(refusal_text(posted));
      return;
    }
    auto call = parse_call(posted.substr(kPageKeyLength));
    if (!call) {
      reply.reject(call.error());
      return;
    }
    // Every call checks the page it comes from: only the application origin reaches the program.
    const char* uri = webkit_web_view_get_uri(window.view);
    const auto origin = uri ? origin_of(uri) : std::nullopt;
    if (!origin || *origin != kAppOrigin) {
      reply.reject(not_allowed_text(call->name));
      return;
    }
    if (is_shell_operation(call->name)) {
      run_shell_operation(window, *call, *origin, reply);
      return;
    }
    bool handled = false;
    // A broken invariant in a body ends this call only; the dropped reply answers the page.
    const std::string name = call->name;
    if (!run_guarded([&] { handled = invoke_(std::move(call->name), std::move(*call->args), reply, *this); })) return;
    if (!handled) reply.reject(not_found_text(name));
  }

  // A shell operation answers the calling window's page with a value or an error text.
  struct ShellOperation {
    std::string_view name;
    std::expected<Json, std::string> (GtkShell::*run)(Window&, const BridgeCall&);
  };

  void run_shell_operation(Window& window, const BridgeCall& call, const std::string& origin, const Reply& reply) {
    if (!context_.permit) {
      reply.reject(not_allowed_text(call.name));
      return;
    }
    if (auto allowed = context_.permit(call.name, window.label, origin); !allowed) {
      reply.reject(allowed.error());
      return;
    }
    // The shell's own operations by name; a new operation is one row.
    static constexpr ShellOperation kOperations[] = {
        {kOpListen, &GtkShell::listen},
        {kOpUnlisten, &GtkShell::unlisten},
        {kOpStartDragging, &GtkShell::start_dragging},
        {kOpToggleMaximize, &GtkShell::toggle_maximized},
    };
    const auto operation = std::ranges::find(kOperations, call.name, &ShellOperation::name);
    if (operation == std::ranges::end(kOperations)) {
      reply.reject(not_found_text(call.name));
      return;
    }
    auto answer = (this->*operation->run)(window, call);
    if (answer) reply.resolve(std::move(*answer));
    else reply.reject(std::move(answer).error());
  }

  std::expected<Json, std::string> listen(Window& window, const BridgeCall& call) {
    const auto event = call.args->find("event");
    if (event == call.args->end() || !event->is_string() || event->get_ref<const std::string&>().empty())
      return std::unexpected("invalid args `event` for command `" + call.name + "`: expected a non-empty string");
    return events_.subscribe(window.label, event->get<std::string>());
  }

  std::expected<Json, std::string> unlisten(Window& window, const BridgeCall& call) {
    const auto id = read_id(*call.args, call.name);
    if (!id) return std::unexpected(id.error());
    events_.unsubscribe(window.label, *id);
    return nullptr;
  }

  std::expected<Json, std::string> start_dragging(Window& window, const BridgeCall&) {
    window.drag->press();
    return nullptr;
  }

  std::expected<Json, std::string> toggle_maximized(Window& window, const BridgeCall&) {
    toggle_maximize(window.gtk);
    return nullptr;
  }

  ShellContext context_;
  InvokeHandler invoke_;
  SetupStep setup_;
  ShellOptions options_;
  ShellServices services_;
  WindowStates states_;
  std::unique_ptr<Tray> tray_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  EventRegistry events_;
  std::optional<std::string> failure_;
};

}  // namespace

std::expected<void, std::string> run(ShellContext context, InvokeHandler invoke, SetupStep setup,
                                     const ShellOptions& options, ShellServices services) {
  GtkShell shell(std::move(context), std::move(invoke), std::move(setup), options, services);
  return shell.run();
}

}  // namespace vz::shell
