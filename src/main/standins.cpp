#include "main/standins.hpp"

#include "shell/bridge.hpp"
#include "shell/origin.hpp"

namespace vz::wallet {
WalletState load_wallet_state() { return {}; }
}  // namespace vz::wallet

namespace vz::config {
std::expected<AppContext, std::string> generate_context() { return AppContext{}; }

shell::ShellContext shell_context(AppContext) {
  static constexpr std::string_view kPage =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>VevoZodid</title></head>"
      "<body style=\"font:20px sans-serif;margin:40px\"><h1>VevoZodid</h1></body></html>";
  return shell::ShellContext{
      .main_window = {.label = "main", .page = "index.html", .title = "VevoZodid", .width = 1024, .height = 640,
                      .min_width = 720, .min_height = 480, .centered = true, .visible = true},
      .window_image = std::nullopt,
      .pages = [](std::string_view) -> std::expected<shell::ServedPage, std::string> {
        return shell::ServedPage{"/index.html", {kPage.begin(), kPage.end()}, "default-src 'self'; style-src 'self' 'unsafe-inline'"};
      },
      .permit = [](std::string_view op, std::string_view window, std::string_view origin)
          -> std::expected<void, std::string> {
        const bool granted = op == shell::kOpListen || op == shell::kOpUnlisten || op == shell::kOpStartDragging ||
                             op == shell::kOpToggleMaximize;
        if (granted && window == "main" && origin == shell::kAppOrigin) return {};
        return std::unexpected(shell::not_allowed_text(op));
      },
  };
}
}  // namespace vz::config
