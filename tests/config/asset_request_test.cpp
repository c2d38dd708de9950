/*
 * Tests how a request path becomes an asset key and how serve_asset answers it from a
 * TableAssetSource over fixture_assets(). It covers key forming, the fallback tries that end at
 * /index.html, which answers carry the content security policy, and the one error, when nothing
 * decodes.
 */
#include <gtest/gtest.h>

#include "config/asset_request.hpp"
#include "config/content_policy.hpp"

namespace vz::config {
AssetTable fixture_assets();
}

namespace vz::config {
namespace {

// A request path, the key expected from it, and the decoded path expected from it.
struct KeyCase {
  const char* path;
  const char* key;
  const char* decoded;
};

TEST(AssetRequest, KeysFormedFromRequestPaths) {
  // The key drops "." and empty segments and a trailing slash, and turns %2F, %5C and backslashes
  // into slashes. ".." stays in the key, and a bad escape stays literal. The decoded path keeps
  // the raw segments, and an invalid byte such as %FF becomes U+FFFD.
  const KeyCase cases[] = {
      {"/", "/index.html", "index.html"},
      {"", "/index.html", "index.html"},
      {"/index.html", "/index.html", "index.html"},
      {"/mini", "/mini", "mini"},
      {"/mini/", "/mini", "mini"},
      {"/assets/", "/assets", "assets"},
      {"/../x", "/../x", "../x"},
      {"/./assets//main.js", "/assets/main.js", "./assets//main.js"},
      {"/assets%2Fmain.js", "/assets/main.js", "assets/main.js"},
      {"/assets%5cmain.js", "/assets/main.js", "assets\\main.js"},
      {"/assets\\main.js", "/assets/main.js", "assets\\main.js"},
      {"/a%20b", "/a b", "a b"},
      {"/a%zz%4", "/a%zz%4", "a%zz%4"},
      {"/%FF", "/\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"//", "/", ""},
      {"/%2F", "/", "/"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.path);
    RequestKey k = request_key(c.path);
    EXPECT_EQ(k.key, c.key);
    EXPECT_EQ(k.decoded_path, c.decoded);
  }
}

TEST(AssetRequest, FourTriesEndingAtTheMainPage) {
  const TableAssetSource source(fixture_assets());
  // "/mini" is answered by "/mini.html". Unknown files, folders, a case-different name and a path
  // still holding ".." all fall back to the main page.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/mini", "/mini.html"},
      {"/mini.html", "/mini.html"},
      {"/assets/", "/index.html"},
      {"/assets", "/index.html"},
      {"/../x", "/index.html"},
      {"/assets%2Fmain-F1.js", "/assets/main-F1.js"},
      {"/assets%5Cmain-F1.js", "/assets/main-F1.js"},
      {"/assets/../assets/main-F1.js", "/index.html"},  // ".." stays a segment
      {"/no/such/file.png", "/index.html"},
      {"/Index.html", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    auto served = serve_asset(source, path, std::nullopt);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, key);
    // The served body equals the decoded bytes under the final key.
    EXPECT_EQ(served->body, *lookup_asset(fixture_assets(), key));
  }
}

TEST(AssetRequest, OnlyPagesCarryThePolicyWithEveryScriptHash) {
  const TableAssetSource source(fixture_assets());
  const std::string policy = content_security_policy({"svc.test", "img.test", "store.test"});
  std::string hashes;
  // Builds " h1 h2 ..." in table order, the exact suffix expected after 'unsafe-inline' in
  // script-src.
  for (const PolicyHash& h : fixture_assets().common_hashes) (hashes += ' ') += h.source;

  auto page = serve_asset(source, "/mini", policy);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->content_security_policy);
  EXPECT_NE(page->content_security_policy->find("script-src 'self' 'unsafe-inline'" + hashes + ";"),
            std::string::npos);
  EXPECT_NE(page->content_security_policy->find("style-src 'self' 'unsafe-inline';"), std::string::npos);

  // Scripts and style sheets get no policy header even when a policy is passed.
  for (const char* path : {"/assets/main-F1.js", "/assets/shared-F1.css"}) {
    auto asset = serve_asset(source, path, policy);
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->content_security_policy) << path;
  }
  auto without = serve_asset(source, "/", std::nullopt);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->content_security_policy);
}

// A source whose main page does not decode: the one way a request goes unanswered.
class EmptySource final : public AssetSource {
 public:
  // Every lookup gives none, so even the main-page fallback finds nothing.
  std::optional<std::vector<uint8_t>> lookup(std::string_view) const override { return std::nullopt; }
  std::span<const AssetEntry> entries() const override { return {}; }
  std::vector<PolicyHash> policy_hashes(std::string_view) const override { return {}; }
};

TEST(AssetRequest, NotFoundNamesTheDecodedPath) {
  // The error names the percent-decoded path, so %20 shows as a space, and "/" is named as
  // index.html.
  EXPECT_EQ(serve_asset(EmptySource(), "/missing%20file.js", std::nullopt).error(), "asset not found: missing file.js");
  EXPECT_EQ(serve_asset(EmptySource(), "/", std::nullopt).error(), "asset not found: index.html");
}

}  // namespace
}  // namespace vz::config
