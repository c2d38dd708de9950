#include "config/shell_context.hpp"

#include <memory>

#include "config/asset_request.hpp"
#include "common/runtime.hpp"

namespace vz::config {

shell::ShellContext to_shell_context(AppContext context) {
  auto ctx = std::make_shared<const AppContext>(std::move(context));
  const ConfigRecord& config = ctx->configuration;
  if (config.app.windows.empty()) broken_invariant("the configuration declares no window");
  const WindowDeclaration& w = config.app.windows.front();

  shell::ShellContext out;
  out.main_window = shell::WindowSpec{w.label, w.url, w.title, w.width, w.height, w.min_width, w.min_height,
                                      w.center, w.visible};
  if (ctx->window_image) {
    out.window_image = shell::RgbaImage{ctx->window_image->rgba, ctx->window_image->width, ctx->window_image->height};
  }
  out.pages = [ctx](std::string_view path) -> std::expected<shell::ServedPage, std::string> {
    auto served = serve_asset(*ctx->asset_source, path, ctx->configuration.app.security.csp);
    if (!served) return std::unexpected(served.error());
    return shell::ServedPage{std::move(served->key), std::move(served->body),
                             std::move(served->content_security_policy)};
  };
  out.permit = [ctx](std::string_view operation, std::string_view window,
                     std::string_view origin) -> std::expected<void, std::string> {
    auto checked = check_call(ctx->permissions, {operation, window, window, origin});
    if (!checked) return std::unexpected(checked.error());
    return {};
  };
  return out;
}

}  // namespace vz::config
