/*
 * Assembles the application context from compiled-in constants: the configuration record with its
 * window, tray, policy and plugin settings, the asset source over the given table, the package
 * identity with a parsed version, and the permission authority. The only parsing, of the
 * development URL and the version text, goes through url::parse and a local semantic-version
 * parser; a failure there is reported through broken_invariant with the caller's source location
 * instead of an error result.
 */
#include "config/context.hpp"

#include "common/build_info.hpp"
#include "common/invariant.hpp"
#include "common/url.hpp"
#include "config/build_settings.hpp"
#include "config/content_policy.hpp"
#include "shell/paths.hpp"

namespace vz::config {
namespace {

constexpr std::string_view kProductName = build_info::kProductName;
constexpr std::string_view kVersion = build_info::kVersion;
constexpr std::string_view kIdentifier = shell::kShellIdentifier;  // names the per-user folders too
constexpr std::string_view kAuthors = "Daskora";
constexpr std::string_view kDescription = build_info::kDescription;
constexpr std::string_view kPackageName = "vevozodid-player";

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Rejects empty or non-digit text and leading zeros ("07", not "0"); the guard keeps v * 10 +
// digit within uint64_t: for "18446744073709551616" the last digit 6 meets v = 1844674407370955161
// against (2^64 − 1 − 6) / 10 = 1844674407370955160 and fails, while a final 5 passes.
std::expected<uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return std::unexpected("invalid " + std::string(what) + " version number \"" + std::string(s) + "\"");
  if (s.size() > 1 && s[0] == '0') {
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  uint64_t v = 0;
  for (char c : s) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) {
      return std::unexpected("value of " + std::string(what) + " version number exceeds u64::MAX");
    }
    v = v * 10 + digit;
  }
  return v;
}

// Splits at every "."; an empty segment, as in "a..b" or a trailing dot, and any character other
// than letters, digits and "-" are errors.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view s, bool numeric_rules,
                                                                       std::string_view what) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find('.', start);
    std::string_view id = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (id.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
    for (char c : id) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return std::unexpected("unexpected character '" + std::string(1, c) + "' in " + std::string(what));
    }
    // Leading zeros are refused only in all-digit identifiers and only when numeric_rules is set:
    // "01" fails in a pre-release, "0a" never does.
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected("invalid leading zero in " + std::string(what) + " identifier");
    }
    out.emplace_back(id);
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// The updater is declared but inactive, with an empty public key; the endpoint's {{...}} fields
// stay as literal text in the URL.
PluginSettings plugin_settings() {
  Json updater = Json::object();  // members in name order
  updater["active"] = false;
  updater["dialog"] = false;
  updater["endpoints"] = Json::array({"https://" + std::string(build::kServiceHost) +
                                      "/api/desktop/update?platform={{target}}&arch={{arch}}&current={{current_version}}"});
  updater["pubkey"] = "";
  PluginSettings plugins;
  plugins.emplace("updater", std::move(updater));
  return plugins;
}

WindowDeclaration main_window() {
  WindowDeclaration w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 1024;
  w.height = 640;
  w.min_width = 720;
  w.min_height = 480;
  w.center = true;
  w.title_bar_style = TitleBarStyle::Overlay;
  w.hidden_title = true;
  return w;
}

TrayDeclaration main_tray() {
  // Fields in declaration order: id, icon path, the product name as tooltip, no title, icon as
  // template, menu on left click.
  return TrayDeclaration{"main-tray", "icons/tray-icon.png", std::string(kProductName), std::nullopt, true, true};
}

// Message shape: what, the parse error, then the declaring file and line.
[[noreturn]] void constant_failed(std::string_view what, const std::string& error, const std::source_location& where) {
  broken_invariant(std::string(what) + ": " + error + " (context declared at " + where.file_name() + ":" +
                   std::to_string(where.line()) + ")");
}

}  // namespace

ContextConstants compiled_constants() { return {build::kDevServerUrl, kVersion}; }

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  SemVer v;
  std::string_view rest = text;
  // The "+" split comes first so a "-" inside build metadata is not taken as a pre-release:
  // "1.2.3-rc.1+b-7" gives build metadata ["b-7"], pre-release ["rc", "1"] and core "1.2.3".
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false, "build metadata");
    if (!build) return std::unexpected(build.error());
    v.build_metadata = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true, "pre-release");
    if (!pre) return std::unexpected(pre.error());
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  const size_t d1 = rest.find('.');
  const size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('.', d2 + 1) != std::string_view::npos) {
    return std::unexpected("expected major.minor.patch, found \"" + std::string(text) + "\"");
  }
  auto major = parse_number(rest.substr(0, d1), "major");
  auto minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  auto patch = parse_number(rest.substr(d2 + 1), "patch");
  // All three parts are parsed first; the error returned is the first failing one in major, minor,
  // patch order.
  for (auto* part : {&major, &minor, &patch}) {
    if (!*part) return std::unexpected(part->error());
  }
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

AppContext generate_context_from(const ContextConstants& constants, AssetTable assets, std::string_view service_origin,
                                 std::source_location where) {
  // 1. The configuration.
  ConfigRecord config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.app.windows.push_back(main_window());
  config.app.security.csp = content_security_policy(configured_policy_hosts(service_origin));
  config.app.tray_icon = main_tray();
  auto dev_url = url::parse(constants.dev_url);
  // A development address that does not parse is a broken invariant, not an error result.
  if (!dev_url) constant_failed("development server address", dev_url.error(), where);
  config.build.frontend_dist = {FrontendDist::Kind::Folder, "../dist"};
  config.build.dev_url = std::move(*dev_url);
  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  config.plugins = plugin_settings();

  // 2. The asset source, owned by the record.
  auto source = std::make_unique<const TableAssetSource>(assets);

  // 3. The package information.
  auto version = parse_semver(constants.version);
  if (!version) constant_failed("package version", version.error(), where);
  // The string_view fields point at constant string views, so they outlive the record.
  PackageIdentity package{std::string(kProductName), std::move(*version), kAuthors, kDescription, kPackageName};

  // 4, 5. The permission catalogue, the grants and the authority over both.
  PermissionAuthority permissions = make_permission_authority();

  // 6. The record.
  return AppContext{std::move(config),   std::move(package),      window_icon_image(), tray_icon_image(),
                    std::move(permissions), std::move(source), std::nullopt};
}

// The default argument records the caller of this function, and passing where on keeps failures
// naming that place rather than this file.
AppContext generate_context(AssetTable assets, std::string_view service_origin, std::source_location where) {
  return generate_context_from(compiled_constants(), assets, service_origin, where);
}

}  // namespace vz::config
