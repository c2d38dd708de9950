// The real front end as the program embeds it, against the dist/ folder the build just made.
#include <gtest/gtest.h>

#include "asset_oracle.hpp"
#include "config/asset_request.hpp"
#include "config/asset_table.hpp"

namespace vz::config {
namespace {

// The dist folder under the source directory that the build passes in through
// VEVOZODID_SOURCE_DIR.
const std::filesystem::path kDist = std::filesystem::path(VEVOZODID_SOURCE_DIR) / "dist";

// The table must match the folder's files. The counts pin seven walked assets, four common hashes
// and two page hash entries.
TEST(EmbeddedAssets, SevenFilesOfTheFrontEndBuild) {
  const AssetTable t = embedded_assets();
  testing::expect_table_matches_folder(t, kDist);
  EXPECT_EQ(walk_assets(t).size(), 7u);
  EXPECT_EQ(t.common_hashes.size(), 4u);
  EXPECT_EQ(t.page_hashes.entries.size(), 2u);
}

TEST(EmbeddedAssets, PagesAreServedWithTheirTitles) {
  const TableAssetSource source(embedded_assets());
  // A bare path resolves to its page: "/" to /index.html and "/mini" to /mini.html.
  auto main_page = serve_asset(source, "/", std::nullopt);
  ASSERT_TRUE(main_page) << main_page.error();
  EXPECT_EQ(main_page->key, "/index.html");
  EXPECT_NE(std::string(main_page->body.begin(), main_page->body.end()).find("<title>VevoZodid</title>"),
            std::string::npos);
  auto mini_page = serve_asset(source, "/mini", std::nullopt);
  ASSERT_TRUE(mini_page) << mini_page.error();
  EXPECT_EQ(mini_page->key, "/mini.html");
  EXPECT_NE(std::string(mini_page->body.begin(), mini_page->body.end()).find("<title>VevoZodid Mini</title>"),
            std::string::npos);
}

}  // namespace
}  // namespace vz::config
