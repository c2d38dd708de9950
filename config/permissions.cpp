/*
 * Builds the permission catalogue of the shell's modules, derives the program's grants from it,
 * and decides page calls against those grants. Each module's manifest pairs every command with an
 * allow and a deny permission under an operation prefix; program_grants looks four permission
 * identifiers up in the catalogue and files their operations, prefixed, under allowed or denied
 * with the main-window grant. check_call then reads only the grant set: deny entries win, and an
 * allow entry needs a grant matching the call's origin and window or webview.
 * make_permission_authority keeps that order, catalogue first, then grants built from it.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <initializer_list>

#include "common/invariant.hpp"
#include "shell/bridge.hpp"
#include "shell/origin.hpp"

namespace vz::config {
namespace {

using shell::kAppOrigin;    // the origin of the pages served from the embedded front end
using shell::kShellPrefix;  // the shell reserves it for its own operations

// Permission identifiers use dashes where command names use underscores: "remove_at" becomes
// "remove-at".
std::string dashed(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// A manifest with one allow and one deny permission per command and the given default set.
PermissionManifest manifest(std::string_view module, std::string_view prefix,
                            std::initializer_list<std::string_view> commands,
                            std::initializer_list<std::string_view> defaults) {
  PermissionManifest m;
  // For module "core:window", prefix "window" and command "start_dragging" this yields operation
  // prefix kShellPrefix + "window|", permission "core:window:allow-start-dragging" allowing
  // "start_dragging", its deny twin, and default set "core:window:default".
  m.operation_prefix = std::string(kShellPrefix) + std::string(prefix) + "|";
  const std::string base = std::string(module) + ":";
  for (std::string_view c : commands) {
    m.permissions.push_back({base + "allow-" + dashed(c), {std::string(c)}, {}});
    m.permissions.push_back({base + "deny-" + dashed(c), {}, {std::string(c)}});
  }
  m.default_set.identifier = base + "default";
  // Defaults are named by identifier only and are not checked against commands; an empty list, as
  // for "fs", leaves the default set empty.
  for (std::string_view c : defaults) m.default_set.permissions.push_back(base + "allow-" + dashed(c));
  return m;
}

// Linear search over every manifest; the first match wins, and *owner is written only on a hit, so
// owner must point somewhere valid.
const Permission* find_permission(const PermissionCatalogue& catalogue, std::string_view identifier,
                                  const PermissionManifest** owner) {
  for (const auto& [module, m] : catalogue) {
    for (const Permission& p : m.permissions) {
      if (p.identifier == identifier) {
        *owner = &m;
        return &p;
      }
    }
  }
  return nullptr;
}

bool listed(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

bool grant_matches(const Grant& g, const PageCall& call) {
  // The call's origin must equal the app origin exactly, and only AppPages grants can match.
  const bool origin_ok = g.origin == GrantOrigin::AppPages && call.origin == kAppOrigin;
  // Either list may match: a grant naming window "main" accepts calls from that window whatever
  // the webview label.
  return origin_ok && (listed(g.windows, call.window) || listed(g.webviews, call.webview));
}

}  // namespace

PermissionCatalogue shell_permission_catalogue() {
  PermissionCatalogue c;
  c["core:app"] = manifest("core:app", "app",
                           {"version", "name", "identifier", "shell_version", "app_show", "app_hide",
                            "default_window_icon", "set_app_theme"},
                           {"version", "name", "identifier", "shell_version", "default_window_icon"});
  c["core:event"] = manifest("core:event", "event", {"listen", "unlisten", "emit", "emit_to"},
                             {"listen", "unlisten", "emit", "emit_to"});
  c["core:image"] = manifest("core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"},
                             {"new", "from_bytes", "from_path", "rgba", "size"});
  c["core:menu"] = manifest("core:menu", "menu",
                            {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                             "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                             "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"},
                            {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                             "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                             "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"});
  c["core:path"] = manifest("core:path", "path",
                            {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                             "basename", "is_absolute"},
                            {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                             "basename", "is_absolute"});
  c["core:resources"] = manifest("core:resources", "resources", {"close"}, {"close"});
  c["core:tray"] = manifest("core:tray", "tray",
                            {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                             "set_title", "set_visible", "set_icon_as_template", "set_show_menu_on_left_click"},
                            {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                             "set_title", "set_visible", "set_icon_as_template", "set_show_menu_on_left_click"});
  c["core:webview"] = manifest("core:webview", "webview",
                               {"get_all_webviews", "create_webview", "create_webview_window", "webview_position",
                                "webview_size", "print", "set_webview_size", "set_webview_position",
                                "set_webview_focus", "set_webview_zoom", "reparent", "clear_all_browsing_data",
                                "internal_toggle_devtools"},
                               {"get_all_webviews", "webview_position", "webview_size"});
  c["core:window"] = manifest(
      "core:window", "window",
      {"get_all_windows", "create", "title", "set_title", "inner_size", "outer_size", "inner_position",
       "outer_position", "set_size", "set_min_size", "set_max_size", "set_position", "center", "minimize",
       "unminimize", "maximize", "unmaximize", "toggle_maximize", "start_dragging",
       "start_resize_dragging", "close", "destroy", "show", "hide", "set_focus", "set_icon", "set_always_on_top",
       "set_fullscreen", "set_decorations", "set_resizable", "set_skip_taskbar", "set_cursor_icon",
       "set_ignore_cursor_events", "is_maximized", "is_minimized", "is_fullscreen", "is_visible", "is_focused",
       "is_decorated", "is_resizable", "scale_factor", "current_monitor", "available_monitors", "theme"},
      {"get_all_windows", "title", "inner_size", "outer_size", "inner_position", "outer_position", "is_maximized",
       "is_minimized", "is_fullscreen", "is_visible", "is_focused", "is_decorated", "is_resizable", "scale_factor",
       "current_monitor", "available_monitors", "theme"});

  // The core as a whole: only its default set, made of the nine modules' default sets.
  PermissionManifest core;
  // Built after the nine core modules and before the plugins, so the loop below picks up exactly
  // those nine default sets and neither its own nor a plugin's; moving it later would widen
  // "core:default".
  core.default_set.identifier = "core:default";
  for (const auto& [name, m] : c) core.default_set.permissions.push_back(m.default_set.identifier);
  c["core"] = std::move(core);

  c["dialog"] = manifest("dialog", "dialog", {"open", "save", "message", "ask", "confirm"},
                         {"open", "save", "message", "ask", "confirm"});
  // Every fs command is listed, but none is in the default set.
  c["fs"] = manifest("fs", "fs",
                     {"read_file", "read_text_file", "write_file", "write_text_file", "read_dir", "mkdir",
                      "remove", "rename", "copy_file", "exists", "stat", "truncate", "watch", "unwatch"},
                     {});
  c["notification"] = manifest("notification", "notification",
                               {"notify", "is_permission_granted", "request_permission"},
                               {"notify", "is_permission_granted", "request_permission"});
  c["os"] = manifest("os", "os", {"platform", "arch", "family", "version", "hostname", "locale"},
                     {"platform", "arch", "family", "version", "hostname", "locale"});
  c["store"] = manifest("store", "store",
                        {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values",
                         "entries", "length", "save", "reload"},
                        {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values",
                         "entries", "length", "save", "reload"});
  c["window-state"] = manifest("window-state", "window-state", {"save_window_state", "restore_state", "filename"},
                               {"save_window_state", "restore_state", "filename"});
  return c;
}

GrantSet program_grants(const PermissionCatalogue& catalogue) {
  // The one grant of the program: the main window's pages, these four permissions.
  static constexpr std::string_view kMainWindowPermissions[] = {
      "core:event:allow-listen",
      "core:event:allow-unlisten",
      "core:window:allow-start-dragging",
      "core:window:allow-toggle-maximize",
  };
  // No webview labels: the grant matches through the "main" window label alone.
  const Grant main_pages{{"main"}, {}, GrantOrigin::AppPages};
  GrantSet set;
  for (std::string_view id : kMainWindowPermissions) {
    const PermissionManifest* owner = nullptr;
    const Permission* p = find_permission(catalogue, id, &owner);
    // Every listed identifier must exist; a typo here stops the program through broken_invariant
    // rather than granting less.
    if (!p) broken_invariant("granted permission missing from the catalogue: " + std::string(id));
    // Keys are full operation names, e.g. the window prefix followed by "start_dragging"; each
    // allow permission adds one entry and has an empty deny list, so denied stays empty for these
    // four.
    for (const std::string& op : p->allow) set.allowed[owner->operation_prefix + op].push_back(main_pages);
    for (const std::string& op : p->deny) set.denied[owner->operation_prefix + op].push_back(main_pages);
  }
  return set;
}

PermissionAuthority make_permission_authority() {
  // Grants are filled after the catalogue exists because program_grants resolves identifiers and
  // prefixes through it.
  PermissionAuthority a{shell_permission_catalogue(), {}};
  a.grants = program_grants(a.catalogue);
  return a;
}

std::expected<CallRoute, std::string> check_call(const PermissionAuthority& authority, const PageCall& call) {
  const GrantSet& g = authority.grants;
  // Calls outside the shell prefix skip the lists and go straight to dispatch unless the grant set
  // has an app manifest, in which case they face the same lists.
  if (!call.name.starts_with(kShellPrefix) && !g.has_app_manifest) return CallRoute::Dispatch;
  const std::string name(call.name);
  const auto refused = [&] { return std::unexpected(shell::not_allowed_text(name)); };
  // Denial is checked first, so an operation in denied is refused even when a matching grant also
  // allows it.
  if (g.denied.contains(name)) return refused();
  // Being listed is not enough: one of the operation's grants must match the call's origin and
  // window or webview.
  if (auto it = g.allowed.find(name); it != g.allowed.end()) {
    for (const Grant& grant : it->second) {
      if (grant_matches(grant, call)) return CallRoute::ShellOperation;
    }
  }
  // Unknown operations and unmatched grants both end here with the shell's not-allowed text for
  // the name.
  return refused();
}

}  // namespace vz::config
