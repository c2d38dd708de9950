/*
 * Checks fixture_assets() against the folder tests/config/fixture_dist through the brotli and
 * openssl oracles. It then tests exact-key lookup, the per-page hash lists, and that the decoder
 * refuses a body that is cut short or damaged.
 */
#include <gtest/gtest.h>

#include "asset_oracle.hpp"
#include "config/asset_table.hpp"

namespace vz::config {
AssetTable fixture_assets();
}

namespace vz::config {
namespace {

const std::filesystem::path kFixture = std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/config/fixture_dist";

TEST(AssetTable, BodiesAndHashesMatchTheFolderItWasPackedFrom) {
  testing::expect_table_matches_folder(fixture_assets(), kFixture);
  EXPECT_EQ(walk_assets(fixture_assets()).size(), 7u);
  // The oracle ties one hash to each .js key, so 4 hashes means 4 script files among the 7
  // entries.
  EXPECT_EQ(fixture_assets().common_hashes.size(), 4u);
}

TEST(AssetTable, LookupTakesOnlyExactKeys) {
  const AssetTable t = fixture_assets();
  ASSERT_TRUE(lookup_asset(t, "/index.html"));
  ASSERT_TRUE(lookup_asset(t, "/assets/main-F1.js"));
  // No case folding, no slash trimming and no prefix match: only the exact stored key is found.
  for (const char* key : {"index.html", "/INDEX.html", "/Index.html", "/index.html/", "/assets", "/assets/",
                          "", "/", "/index.htm", "//index.html"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(lookup_asset(t, key));
  }
}

TEST(AssetTable, PagesGetTheCommonHashesAndTheirOwnEmptyLists) {
  const AssetTable t = fixture_assets();
  const std::vector<PolicyHash> common(t.common_hashes.begin(), t.common_hashes.end());
  for (const char* key : {"/index.html", "/mini.html", "/assets/main-F1.js", "/nothing"}) {
    SCOPED_TRACE(key);
    // Every key gets the common list, even one with no entry at all.
    EXPECT_EQ(page_policy_hashes(t, key), common);
  }
  ASSERT_NE(t.page_hashes.find("/index.html"), nullptr);
  ASSERT_NE(t.page_hashes.find("/mini.html"), nullptr);
  // The page entry exists, but its own hash list is empty.
  EXPECT_TRUE(t.page_hashes.find("/index.html")->hashes.empty());
  EXPECT_EQ(t.page_hashes.find("/assets/main-F1.js"), nullptr);
  EXPECT_EQ(t.page_hashes.entries.size(), 2u);
}

TEST(AssetTable, ABodyCutShortOrDamagedGivesNone) {
  const AssetTable real = fixture_assets();
  const AssetEntry* page = real.asset_entries.find("/index.html");
  ASSERT_NE(page, nullptr);
  ASSERT_GT(page->body.size(), 8u);
  for (size_t cut : {size_t{0}, size_t{1}, page->body.size() / 2, page->body.size() - 1}) {
    SCOPED_TRACE(cut);
    // The body is kept to its first cut bytes; cut 0 gives an empty body.
    const AssetEntry entry{"/index.html", page->body.first(cut)};
    const uint16_t slots[] = {0};
    AssetTable t{{0, std::span(&entry, 1), slots}, {}, {}};
    // One slot: every key lands in it, so only the key comparison and the decoder decide.
    EXPECT_FALSE(lookup_asset(t, "/index.html"));
  }
  std::vector<uint8_t> broken(page->body.begin(), page->body.end());
  // Changes only the first byte, so the intact body decoding on the next lines shows the header
  // alone decides the failure.
  broken[0] = 0xff;  // an invalid stream header
  EXPECT_FALSE(brotli_decode(broken));
  EXPECT_TRUE(brotli_decode(page->body));
}

}  // namespace
}  // namespace vz::config
