#pragma once
// What command bodies may ask of the desktop shell, without knowing GTK. The GTK shell implements
// it; tests use a fake. Later features (windows, dialogs, the resource folder) add their calls here.
#include <functional>
#include <string_view>

namespace vz::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Queues `fn` to run on the main thread; callable from any thread.
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Delivers the event to every page's listeners with payload null. Main thread only.
  virtual void emit_all(std::string_view event) = 0;
};

}  // namespace vz::shell
