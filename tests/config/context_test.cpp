/*
 * Builds an AppContext from the fixture asset table and pins its parts: configuration, package
 * record, icon images, permission authority and asset source. It checks that two builds compare
 * equal and point at the same pixel and asset-entry storage. It covers which version strings
 * parse_semver accepts and refuses. Finally it checks that generate_context_from throws
 * BrokenInvariant when a constant fails to parse, with a message naming that constant and the
 * calling file.
 */
#include <gtest/gtest.h>

#include "config/content_policy.hpp"
#include "common/runtime.hpp"
#include "config/context.hpp"

namespace vz::config {
// Declaration only; each test builds its own context from a fresh table.
AssetTable fixture_assets();
}

namespace vz::config {
namespace {

TEST(Context, IdentityAndPackage) {
  const AppContext ctx = generate_context(fixture_assets());
  const ConfigRecord& c = ctx.configuration;
  EXPECT_FALSE(c.schema);
  EXPECT_EQ(c.product_name, "VevoZodid");
  EXPECT_FALSE(c.main_binary_name);
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.identifier, "com.daskora.vevozodid.desktop");
  // The length check adds a second guard on the identifier, at 29 characters.
  EXPECT_EQ(c.identifier.size(), 29u);
  EXPECT_FALSE(c.app.with_global_shell);
  EXPECT_FALSE(c.app.macos_private_api);
  EXPECT_FALSE(c.app.enable_gtk_app_id);

  EXPECT_EQ(ctx.package.name, "VevoZodid");
  // The fields are major, minor, patch, pre-release identifiers and build identifiers, as the
  // parser cases below show.
  EXPECT_EQ(ctx.package.version, (SemVer{0, 1, 0, {}, {}}));
  EXPECT_EQ(ctx.package.authors, "Daskora");
  EXPECT_EQ(ctx.package.description, "VevoZodid Desktop Player");
  EXPECT_EQ(ctx.package.package_name, "vevozodid-player");
  EXPECT_FALSE(ctx.global_page_scripts);
}

TEST(Context, MainWindowAndTray) {
  const AppContext ctx = generate_context(fixture_assets());
  ASSERT_EQ(ctx.configuration.app.windows.size(), 1u);
  const WindowDeclaration& w = ctx.configuration.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "VevoZodid");
  EXPECT_EQ(w.width, 1024.0);
  EXPECT_EQ(w.height, 640.0);
  EXPECT_EQ(w.min_width, 720.0);
  EXPECT_EQ(w.min_height, 480.0);
  // All optional size limits and positions are unset, so the window opens centred rather than at a
  // fixed place.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.focus && w.visible &&
              w.decorations && w.drag_drop_enabled);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.skip_taskbar);

  ASSERT_TRUE(ctx.configuration.app.tray_icon);
  const TrayDeclaration& t = *ctx.configuration.app.tray_icon;
  EXPECT_EQ(t.id, "main-tray");
  EXPECT_EQ(t.icon_path, "icons/tray-icon.png");
  EXPECT_EQ(t.tooltip, "VevoZodid");
  EXPECT_FALSE(t.title);
  EXPECT_TRUE(t.icon_as_template);
  EXPECT_TRUE(t.menu_on_left_click);
}

TEST(Context, SecurityBuildBundleAndPlugins) {
  const AppContext ctx = generate_context(fixture_assets());
  const ConfigRecord& c = ctx.configuration;
  const SecuritySettings& s = c.app.security;
  // With no service origin given, the policy equals the one built from the configured hosts alone.
  EXPECT_EQ(s.csp, content_security_policy(configured_policy_hosts()));
  // The service origin start-up passes reaches the policy.
  EXPECT_NE(generate_context(fixture_assets(), "http://127.0.0.1:41234").configuration.app.security.csp->find(
                " https: http://127.0.0.1:41234; "),
            std::string::npos);
  EXPECT_FALSE(s.dev_csp);
  EXPECT_FALSE(s.freeze_prototype || s.disable_hash_amendment || s.asset_protocol.enable || s.isolation);
  EXPECT_TRUE(s.asset_protocol.scope.empty() && s.headers.empty() && s.capabilities.empty());

  EXPECT_EQ(c.build.frontend_dist.kind, FrontendDist::Kind::Folder);
  EXPECT_EQ(c.build.frontend_dist.path, "../dist");
  ASSERT_TRUE(c.build.dev_url);
  // The development address is parsed into parts; only a non-empty scheme is required here.
  EXPECT_FALSE(c.build.dev_url->scheme.empty());
  EXPECT_FALSE(c.build.before_dev_command || c.build.before_build_command || c.build.before_bundle_command ||
               c.build.runner);
  EXPECT_TRUE(c.build.features.empty() && c.build.additional_watch_folders.empty());
  EXPECT_FALSE(c.build.remove_unused_commands);

  EXPECT_EQ(c.bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(c.bundle.publisher || c.bundle.homepage || c.bundle.copyright || c.bundle.license ||
               c.bundle.license_file || c.bundle.category || c.bundle.short_description || c.bundle.long_description);
  EXPECT_TRUE(c.bundle.file_associations.empty() && c.bundle.external_bin.empty() && c.bundle.resources.empty());

  // A single plugin, the updater, is configured; dialog is absent even though the updater has a
  // dialog key.
  ASSERT_EQ(c.plugins.size(), 1u);
  EXPECT_FALSE(c.plugins.contains("dialog"));
  const Json& updater = c.plugins.at("updater");
  // The endpoint is built from the configured service host. The braced names stay literal in the
  // stored JSON.
  EXPECT_EQ(updater.dump(),
            R"({"active":false,"dialog":false,"endpoints":["https://)" + configured_policy_hosts().service_host +
                R"(/api/desktop/update?platform={{target}}&arch={{arch}}&current={{current_version}}"],"pubkey":""})");
}

TEST(Context, IconImages) {
  const AppContext ctx = generate_context(fixture_assets());
  ASSERT_TRUE(ctx.window_image && ctx.tray_image);
  const RgbaImage& w = *ctx.window_image;
  EXPECT_EQ(w.width, 16u);
  EXPECT_EQ(w.height, 16u);
  ASSERT_EQ(w.rgba.size(), 1024u);
  // Indices 0, 15, 240 and 255 are the four corners of a 16×16 image. Byte 3 of each pixel is
  // alpha, which must be 0 there.
  for (size_t corner : {size_t{0}, size_t{15}, size_t{240}, size_t{255}}) EXPECT_EQ(w.rgba[corner * 4 + 3], 0);
  // Row 8, column 3 of the window icon: byte offset (8·16+3)·4 = 524.
  const uint8_t* centre = &w.rgba[(8 * 16 + 3) * 4];
  EXPECT_EQ(centre[3], 255);
  EXPECT_TRUE(centre[0] != centre[1] || centre[1] != centre[2]);  // full colour, not grey

  const RgbaImage& t = *ctx.tray_image;
  EXPECT_EQ(t.width, 32u);
  EXPECT_EQ(t.height, 32u);
  ASSERT_EQ(t.rgba.size(), 4096u);
  int opaque = 0, clear = 0;
  // The 32×32 tray image has 1024 pixels. Every pixel's colour is near white (at least 240), so
  // the drawn shape lives only in alpha.
  for (size_t i = 0; i < 1024; ++i) {
    for (int ch = 0; ch < 3; ++ch) EXPECT_GE(t.rgba[i * 4 + ch], 240);
    opaque += t.rgba[i * 4 + 3] == 255;
    clear += t.rgba[i * 4 + 3] == 0;
  }
  EXPECT_GT(opaque, 50);  // the glyph's shape is in the alpha channel
  EXPECT_GT(clear, 300);
}

TEST(Context, TwoBuildsHoldEqualContentAndReferToTheSameConstants) {
  const AppContext a = generate_context(fixture_assets());
  const AppContext b = generate_context(fixture_assets());
  EXPECT_EQ(a.configuration, b.configuration);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.permissions, b.permissions);
  EXPECT_EQ(a.permissions, make_permission_authority());
  // Equal data pointers mean both contexts share the same constant pixel and entry storage; equal
  // content alone would not show that.
  EXPECT_EQ(a.window_image->rgba.data(), b.window_image->rgba.data());
  EXPECT_EQ(a.tray_image->rgba.data(), b.tray_image->rgba.data());
  ASSERT_TRUE(a.asset_source && b.asset_source);
  ASSERT_EQ(a.asset_source->entries().size(), 7u);
  EXPECT_EQ(a.asset_source->entries().data(), b.asset_source->entries().data());
  // A lookup through the built source gives the same answer as a direct lookup on a fresh fixture
  // table.
  EXPECT_EQ(a.asset_source->lookup("/index.html"), lookup_asset(fixture_assets(), "/index.html"));
}

TEST(Context, VersionParser) {
  EXPECT_EQ(parse_semver("0.1.0"), (SemVer{0, 1, 0, {}, {}}));
  EXPECT_EQ(parse_semver("1.20.3-rc.1+build.07"), (SemVer{1, 20, 3, {"rc", "1"}, {"build", "07"}}));
  // The largest unsigned 64-bit value is accepted as a major version.
  EXPECT_EQ(parse_semver("18446744073709551615.0.0")->major, 18446744073709551615ull);
  // The refused forms are: wrong part counts, leading zeros, non-digits, an empty pre-release or
  // build part, a numeric pre-release with a leading zero, an empty identifier, a prefix or
  // leading space, and one past the 64-bit maximum.
  for (const char* bad : {"", "0.1", "0.1.0.0", "00.1.0", "0.01.0", "0.1.x", "0.1.0-", "0.1.0-01", "0.1.0+",
                          "0.1.0-a..b", "v0.1.0", " 0.1.0", "18446744073709551616.0.0"}) {
    SCOPED_TRACE(bad);
    auto r = parse_semver(bad);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
  }
}

TEST(Context, AConstantThatDoesNotParseIsABrokenInvariantNamingTheDeclaration) {
  const AssetTable assets = fixture_assets();
  // Each case breaks one constant (the development address, then the version) and expects a
  // message prefix naming that declaration.
  const std::pair<ContextConstants, std::string> cases[] = {
      {{"not a url", "0.1.0"}, "development server address: "},
      {{"http://localhost:5173", "0.1"}, "package version: "},
  };
  for (const auto& [constants, prefix] : cases) {
    SCOPED_TRACE(prefix);
    try {
      generate_context_from(constants, assets);
      ADD_FAILURE() << "no failure";
    } catch (const BrokenInvariant& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with(prefix)) << what;
      // The message also carries this test file's name, so the reported location is the caller's,
      // not the parser's.
      EXPECT_NE(what.find("context_test.cpp:"), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace vz::config
