#pragma once
// The desktop shell: the GTK application and its main loop, the windows by label, each with a
// web view on the application origin, the URI scheme that serves the pages, the bridge that
// carries page calls to the program and events back to the pages.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/options.hpp"

struct _GtkApplication;    // GTK's GtkApplication
struct _WebKitWebContext;  // WebKit's WebKitWebContext

namespace vz::shell {

// The services start-up registered.
struct ShellServices {
  bool window_state = false;  // geometry of every window saved and restored
  bool dialogs = false;
};

// The application registered on the session bus, which happens before the program touches any of
// its files: one process of the program runs per session. The first start owns the application's
// name there; a later start asks that one to present its main window and is handed over. Without a
// session bus every start runs, and the program guards its files by other means.
class Registration {
 public:
  bool handed_over() const { return handed_over_; }
  // Another start owns the name but did not answer in time (stopped, or hung): this start ends
  // without presenting anything.
  bool unanswered() const { return unanswered_; }

 private:
  friend std::expected<Registration, std::string> register_application();
  friend class GtkShell;
  struct Unref {
    void operator()(::_GtkApplication* app) const;
    void operator()(::_WebKitWebContext* context) const;
  };
  std::unique_ptr<::_GtkApplication, Unref> app_;
  // Made with the registration of a start that runs, before the program starts its own threads.
  std::unique_ptr<::_WebKitWebContext, Unref> web_context_;
  bool handed_over_ = false;
  bool unanswered_ = false;
};

// How long a later start waits for the running one to answer on the session bus.
inline constexpr int kRegistrationAnswerSeconds = 5;

// Opens the display and registers the application. Fails when there is no display or the
// registration fails; a running start that does not answer within kRegistrationAnswerSeconds
// gives a registration that is unanswered.
std::expected<Registration, std::string> register_application();

// Creates the main window from the context, runs `setup`, then runs the event loop on the calling
// (main) thread until the last window closes or the program quits. An error means the shell could
// not be built or its loop failed. Without a registration it registers first, and a start handed
// over to another process ends at once.
std::expected<void, std::string> run(ShellContext context, InvokeHandler invoke, SetupStep setup,
                                     const ShellOptions& options, ShellServices services = {},
                                     std::optional<Registration> registration = std::nullopt);

}  // namespace vz::shell
