#pragma once
// What the shell is given about the application before it opens a window: the declared main
// window, the default window icon, where pages come from and who may call which shell operation.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::shell {

struct WindowSpec {
  std::string label;
  std::string page;  // an application page, e.g. "index.html"
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  bool centered = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // The shell itself moves the window from the page's ".titlebar-drag" parts; the page needs no
  // shell operation for it.
  bool native_drag_regions = false;
};

// RGBA, 8 bits per channel, not premultiplied, top row first.
struct RgbaImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

struct ServedPage {
  std::string key;  // the asset that answered, e.g. "/index.html"
  std::vector<std::uint8_t> body;
  std::optional<std::string> content_security_policy;  // for pages only
};

// Answers one request path of the application origin (as the web view reports it).
using PageSource = std::function<std::expected<ServedPage, std::string>(std::string_view request_path)>;

// Whether a page may call a shell operation: the operation's full name, the label of the calling
// window and the origin of the calling page. The error is the text the page receives.
using PermissionCheck = std::function<std::expected<void, std::string>(
    std::string_view operation, std::string_view window_label, std::string_view origin)>;

struct ShellContext {
  WindowSpec main_window;
  std::optional<RgbaImage> window_image;
  std::optional<RgbaImage> tray_image;
  PageSource pages;
  PermissionCheck permit;
};

}  // namespace vz::shell
