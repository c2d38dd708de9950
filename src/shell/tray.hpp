#pragma once
// The tray icon: a StatusNotifierItem exported over D-Bus with its menu served over dbusmenu.
// Installing fails (as an error value) when no session bus or no tray host is there.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.hpp"

namespace vz::shell {

struct TrayMenuItem {
  std::string id;     // empty for a separator
  std::string label;
};

struct TraySpec {
  std::string id;       // "main-tray"
  std::string tooltip;
  std::optional<RgbaImage> image;
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& id)> on_menu;  // a menu item was chosen; main thread
  std::function<void()> on_activate;                   // the primary click; main thread
};

class Tray {
 public:
  virtual ~Tray() = default;
};

std::expected<std::unique_ptr<Tray>, std::string> install_status_notifier(TraySpec tray_def);

// The icon in the item's pixel form: 32-bit ARGB in network byte order.
std::vector<std::uint8_t> argb_from_rgba(const RgbaImage& image);

}  // namespace vz::shell
