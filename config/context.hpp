#pragma once
// The application context: everything the shell is told about the program before it opens a
// window. Built once at start-up from values fixed when the program is built.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/url.hpp"
#include "config/asset_table.hpp"
#include "config/permissions.hpp"

namespace vz::config {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;     // dot-separated identifiers after "-"
  std::vector<std::string> build_metadata;  // dot-separated identifiers after "+"
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowDeclaration {
  std::string label;
  bool create = true;
  std::string url;  // an application page of the asset table
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;  // macOS only
  bool hidden_title = false;                               // macOS only
  // The shell's ordinary defaults.
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, visible = true, decorations = true, shadow = true;
  bool drag_drop_enabled = true;  // dropped files reach the page as drag-and-drop events
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, content_protected = false, skip_taskbar = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, incognito = false;
  std::optional<std::string> theme, background_color, user_agent, additional_browser_args, proxy_url,
      data_directory, parent;
  friend bool operator==(const WindowDeclaration&, const WindowDeclaration&) = default;
};

struct TrayDeclaration {
  std::string id;
  std::string icon_path;  // becomes the context's tray image when the program is built
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool icon_as_template = false;  // macOS only
  bool menu_on_left_click = true;
  friend bool operator==(const TrayDeclaration&, const TrayDeclaration&) = default;
};

struct AssetProtocolSettings {
  bool enable = false;
  std::vector<std::string> scope;
  friend bool operator==(const AssetProtocolSettings&, const AssetProtocolSettings&) = default;
};

struct SecuritySettings {
  std::optional<std::string> csp;      // sent with every HTML page, plus the page's hashes
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool disable_hash_amendment = false;  // false: the shell may add hashes to script-src and style-src
  AssetProtocolSettings asset_protocol;
  bool isolation = false;  // pages talk to the shell directly
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> capabilities;  // none: the grants come from make_permission_authority
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct AppSection {
  std::vector<WindowDeclaration> windows;
  SecuritySettings security;
  std::optional<TrayDeclaration> tray_icon;
  bool with_global_shell = false;   // inject the shell's script interface as a global object
  bool macos_private_api = false;
  bool enable_gtk_app_id = false;
  friend bool operator==(const AppSection&, const AppSection&) = default;
};

struct FrontendDist {
  enum class Kind { Folder, Url, Files };
  Kind kind = Kind::Folder;
  std::string path;  // relative to the configuration's folder
  friend bool operator==(const FrontendDist&, const FrontendDist&) = default;
};

struct BuildSection {
  FrontendDist frontend_dist;
  std::optional<url::Url> dev_url;
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command, runner;
  std::vector<std::string> features;
  std::vector<std::string> additional_watch_folders;
  bool remove_unused_commands = false;
  friend bool operator==(const BuildSection&, const BuildSection&) = default;
};

struct BundleSection {
  std::vector<std::string> icon;  // relative to the configuration's folder
  std::optional<std::string> publisher, homepage, copyright, license, license_file, category,
      short_description, long_description;
  std::vector<std::string> file_associations, external_bin, resources;
  friend bool operator==(const BundleSection&, const BundleSection&) = default;
};

using PluginSettings = std::map<std::string, Json>;

struct ConfigRecord {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  PluginSettings plugins;
  friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
  friend bool operator==(const PackageIdentity&, const PackageIdentity&) = default;
};

// A picture in constant data: RGBA, 8 bits per channel, not premultiplied, top row first.
struct RgbaImage {
  std::span<const uint8_t> rgba;  // exactly 4 × width × height bytes
  uint32_t width = 0;
  uint32_t height = 0;
};

struct AppContext {
  ConfigRecord configuration;
  PackageIdentity package;
  std::optional<RgbaImage> window_image;  // 16 × 16, for windows without an icon of their own
  std::optional<RgbaImage> tray_image;    // 32 × 32, the tray icon's image
  PermissionAuthority permissions;
  std::unique_ptr<const AssetSource> asset_source;
  std::optional<std::vector<std::string_view>> global_page_scripts;  // absent
};

// The compiled-in texts that building the context parses.
struct ContextConstants {
  std::string_view dev_url;
  std::string_view version;
};
ContextConstants compiled_constants();

std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Builds the context around `assets` (start-up passes embedded_assets()); the pages' policy lets
// them show images from `service_origin`, the streaming service's origin the back end uses (see
// PolicyHosts). It has no error result:
// a compiled-in constant that does not parse is a broken invariant (vz::BrokenInvariant) naming
// the parse error and `where`, the place of the call in the program's source. Start-up runs this
// on its 8 MiB thread; when that thread ends this way, start-up stops with exit status 101.
AppContext generate_context(AssetTable assets, std::string_view service_origin = {},
                            std::source_location where = std::source_location::current());
AppContext generate_context_from(const ContextConstants& constants, AssetTable assets,
                                 std::string_view service_origin = {},
                                 std::source_location where = std::source_location::current());

// The two icons, compiled in from resources/icons.
RgbaImage window_icon_image();
RgbaImage tray_icon_image();

}  // namespace vz::config
