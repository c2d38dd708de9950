// The application's lifecycle: the GTK application and its main loop, the web context every
// window shares, the main window and the start-up step, and the end of the loop.
#include "shell/gtk_shell.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/build_info.hpp"
#include "shell/gtk_app.hpp"
#include "shell/paths.hpp"
#include "shell/scheme.hpp"

namespace vz::shell {

gboolean run_task(gpointer task) {
  run_guarded(std::move(*static_cast<Task*>(task)));
  return G_SOURCE_REMOVE;
}

void free_task(gpointer task) { delete static_cast<Task*>(task); }

void Registration::Unref::operator()(GtkApplication* app) const { g_object_unref(app); }
void Registration::Unref::operator()(WebKitWebContext* context) const { g_object_unref(context); }

namespace {

// Without a GPU, whatever first asks GL for a display starts the software rasteriser, with a
// thread per core by default: GTK's probe of the visuals when the display opens, and in some
// starts WebKit's own display when the web context is made. Such a machine never composites (the
// view paints without acceleration), so nothing draws with it, and it is started with none,
// drawing on the caller's thread if it ever draws. The rasteriser reads the setting as it starts.
// The setting is made and withdrawn while registering, before the program starts threads of its
// own (the environment is no place to write to while other threads read it), and before any web
// process or browser is started, so that none inherits it.
class NoRasteriserThreads {
 public:
  NoRasteriserThreads() : set_(!has_gpu_render_node() && g_getenv("LP_NUM_THREADS") == nullptr) {
    if (set_) g_setenv("LP_NUM_THREADS", "0", FALSE);
  }
  ~NoRasteriserThreads() {
    if (set_) g_unsetenv("LP_NUM_THREADS");
  }
  NoRasteriserThreads(const NoRasteriserThreads&) = delete;
  NoRasteriserThreads& operator=(const NoRasteriserThreads&) = delete;

 private:
  bool set_;
};

// The web context of both windows; their local storage and other site data live in the shell's
// per-user folder.
WebKitWebContext* new_web_context() {
  const std::string data_dir = (shell_user_dir() / "webkit").string();
  const std::string cache_dir = (shell_cache_dir() / "webkit").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

// A later start asks the one that owns the application's name for its actions, and GLib waits for
// the answer for 25 s, whatever cancellable it is given. The same question is asked here first,
// with a shorter wait: an owner that does not answer it (stopped, or its main loop hung) would not
// answer GLib's either. Without a bus, or without an owner, the answer comes at once.
bool running_start_does_not_answer() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  std::string path = std::string("/") + kShellIdentifier;
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kShellIdentifier, path.c_str(), "org.gtk.Actions", "DescribeAll",
                                                nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kRegistrationAnswerSeconds * 1000, nullptr, &error);
  const bool unanswered = !reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
  return unanswered;
}

}  // namespace

std::expected<Registration, std::string> register_application() {
  const NoRasteriserThreads no_threads;
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  g_set_prgname("vevozodid");
  g_set_application_name(std::string(build_info::kProductName).c_str());
  Registration registration;
  registration.app_.reset(gtk_application_new(kShellIdentifier, G_APPLICATION_DEFAULT_FLAGS));
  GApplication* app = G_APPLICATION(registration.app_.get());
  if (running_start_does_not_answer()) {
    registration.unanswered_ = true;
    return registration;
  }
  // Without a session bus this succeeds as a start that is alone.
  GError* error = nullptr;
  const bool ok = g_application_register(app, nullptr, &error);
  if (!ok) {
    std::string text = error ? error->message : "the application cannot be registered";
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  if (g_application_get_is_remote(app)) {
    // The running process presents its main window; the request is sent before this one ends.
    g_application_activate(app);
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    registration.handed_over_ = true;
  } else {
    registration.web_context_.reset(new_web_context());
  }
  return registration;
}

GtkShell::GtkShell(ShellContext context, InvokeHandler invoke, SetupStep setup, const ShellOptions& options,
                   ShellServices services, Registration registration)
    : context_(std::move(context)),
      invoke_(std::move(invoke)),
      setup_(std::move(setup)),
      options_(options),
      services_(services),
      registration_(std::move(registration)),
      app_(registration_.app_.get()) {}

GtkShell::~GtkShell() {
  std::vector<GtkWidget*> open;
  for (auto& [label, window] : windows_) open.push_back(GTK_WIDGET(window->gtk));
  for (GtkWidget* widget : open) gtk_widget_destroy(widget);
  if (web_context_) g_object_unref(web_context_);
}

std::expected<void, std::string> GtkShell::run() {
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

void GtkShell::fail_startup(std::string message) {
  failure_ = std::move(message);
  g_application_quit(G_APPLICATION(app_));
}

void GtkShell::activate() {
  if (web_context_) {
    // Another start of the program in this session handed over to this one.
    shell_logger()->info("{} was started again: its main window is presented", build_info::kProductName);
    (void)show_window(context_.main_window.label);
    return;
  }
  if (context_.window_image) {
    if (auto icon = set_default_icon(*context_.window_image); !icon) shell_logger()->warn("{}", icon.error());
  }
  create_web_context();
  if (services_.window_state) states_ = load_window_states(state_file());
  Window* main = create_window(context_.main_window);
  if (!main) return fail_startup("cannot create the window " + context_.main_window.label);
  if (setup_) run_guarded([&] { setup_(*this); });
}

std::expected<void, std::string> GtkShell::set_default_icon(const RgbaImage& image) {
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

void GtkShell::create_web_context() {
  web_context_ = registration_.web_context_.release();
  // The document browser's memory cache keeps a preloaded script until the page imports it; the
  // document viewer's drops anything without a client at once, so each page fetched its shared
  // chunk twice, the second time only once the entry script had been parsed. The views keep no
  // back/forward cache (window.cpp).
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_app_scheme(web_context_, &context_.pages);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// WebKitWebDriver drives the main window's web view as its browser.
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(build_info::kProductName).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     Window* main = static_cast<GtkShell*>(data)->find("main");
                     return main ? main->view : nullptr;
                   }),
                   self);
}

std::expected<void, std::string> run(ShellContext context, InvokeHandler invoke, SetupStep setup,
                                     const ShellOptions& options, ShellServices services,
                                     std::optional<Registration> registration) {
  if (!registration) {
    auto registered = register_application();
    if (!registered) return std::unexpected(registered.error());
    registration = std::move(*registered);
  }
  if (registration->handed_over() || registration->unanswered()) return {};
  GtkShell shell(std::move(context), std::move(invoke), std::move(setup), options, services,
                 std::move(*registration));
  return shell.run();
}

}  // namespace vz::shell
