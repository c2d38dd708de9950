#pragma once
// What command bodies may ask of the desktop shell, without knowing GTK. The GTK shell implements
// it; tests use a fake. Later features (windows, dialogs, the resource folder) add their calls here.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vz::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Queues `fn` to run on the main thread; callable from any thread.
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Delivers the event to every page's listeners with payload null. Main thread only.
  virtual void emit_all(std::string_view event) = 0;

  // Windows by label. Main thread only; an unknown label gives an error.
  virtual bool has_window(std::string_view /*label*/) { return false; }
  virtual std::expected<void, std::string> center_window(std::string_view label) { return no_window(label); }
  virtual std::expected<void, std::string> show_window(std::string_view label) { return no_window(label); }

 protected:
  static std::unexpected<std::string> no_window(std::string_view label) {
    return std::unexpected("window not found: " + std::string(label));
  }
};

}  // namespace vz::shell
