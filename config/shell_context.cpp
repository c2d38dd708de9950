#include "config/shell_context.hpp"

#include <memory>

#include "config/asset_request.hpp"
#include "common/invariant.hpp"

namespace vz::config {

shell::ShellContext to_shell_context(AppContext context) {
  auto ctx = std::make_shared<const AppContext>(std::move(context));
  const ConfigRecord& config = ctx->configuration;
  if (config.app.windows.empty()) broken_invariant("the configuration declares no window");
  const WindowDeclaration& w = config.app.windows.front();

  shell::ShellContext out;
  // Field by field, so that settings the shell adds later keep their defaults until set here.
  shell::WindowSpec& window_def = out.main_window;
  window_def.label = w.label;
  window_def.page = w.url;
  window_def.title = w.title;
  window_def.width = w.width;
  window_def.height = w.height;
  window_def.min_width = w.min_width;
  window_def.min_height = w.min_height;
  window_def.centered = w.center;
  window_def.visible = w.visible;
  // The one drag rule is the shell's, as in the mini window: a double click maximises only a
  // window that may be resized.
  window_def.native_drag_regions = true;
  if (ctx->window_image) {
    shell::RgbaImage image;
    image.pixels = ctx->window_image->rgba;
    image.width = ctx->window_image->width;
    image.height = ctx->window_image->height;
    out.window_image = image;
  }
  if (ctx->tray_image) {
    out.tray_image = shell::RgbaImage{ctx->tray_image->rgba, ctx->tray_image->width, ctx->tray_image->height};
  }
  out.pages = [ctx](std::string_view path) -> std::expected<shell::ServedPage, std::string> {
    auto served = serve_asset(*ctx->asset_source, path, ctx->configuration.app.security.csp);
    if (!served) return std::unexpected(served.error());
    shell::ServedPage page;
    page.key = std::move(served->key);
    page.body = std::move(served->body);
    page.content_security_policy = std::move(served->content_security_policy);
    return page;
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
