#pragma once
// What command bodies may ask of the desktop shell, without knowing GTK: work on the main thread,
// events, windows by label, dialogs, the resource folder, the tray and the end of the process.
// The GTK shell implements it; tests use a fake.
#include <concepts>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/dialogs.hpp"
#include "common/runtime.hpp"
#include "shell/context.hpp"
#include "shell/dialogs.hpp"
#include "shell/resources.hpp"
#include "shell/tray.hpp"

namespace vz::shell {

class AppHandle : public dialogs::DialogHost {
 public:
  // Queues `fn` to run on the main thread; callable from any thread.
  virtual void run_on_main(Task fn) = 0;
  // Delivers the event to every page's listeners with payload null. Main thread only.
  virtual void emit_all(std::string_view event) = 0;

  // Windows by label. Main thread only; an unknown label gives an error.
  virtual bool has_window(std::string_view /*label*/) { return false; }
  virtual std::expected<void, std::string> center_window(std::string_view label) { return no_window(label); }
  virtual std::expected<void, std::string> show_window(std::string_view label) { return no_window(label); }
  virtual std::expected<void, std::string> focus_window(std::string_view label) { return no_window(label); }
  // Asks the window to close, as its close button would.
  virtual std::expected<void, std::string> close_window(std::string_view label) { return no_window(label); }
  // Builds a window with a web view showing `window_def.page`; an error when the label is taken.
  virtual std::expected<void, std::string> open_window(const WindowSpec& window_def) {
    return std::unexpected("cannot open the window " + window_def.label);
  }

  // The application's resource folder (the folder that holds "resources/").
  virtual std::expected<std::filesystem::path, std::string> resource_folder() { return resource_dir(); }

  // Installs the one tray icon, with the configuration's tray image. Main thread only.
  virtual std::expected<void, std::string> install_tray(TraySpec /*tray_def*/) {
    return std::unexpected("no tray in this shell");
  }

  // Ends the process with `status` at once: no clean-up step and no static destructors run, so
  // live audio threads are never torn down under their feet. Main thread only.
  [[noreturn]] virtual void exit(int status) { std::_Exit(status); }

 protected:
  static std::unexpected<std::string> no_window(std::string_view label) {
    return std::unexpected("window not found: " + std::string(label));
  }
};

using dialogs::ask_dialog;
using dialogs::kChannelClosed;

// Runs `step` on the main thread as one step and waits for its result (see post_and_wait). Not on
// the main thread: it would wait for itself.
template <std::invocable Step>
  requires Fallible<std::invoke_result_t<Step&>>
std::invoke_result_t<Step&> run_on_main_and_wait(AppHandle& app, Step step) {
  return post_and_wait([&app](Task task) { app.run_on_main(std::move(task)); }, std::move(step));
}

}  // namespace vz::shell
