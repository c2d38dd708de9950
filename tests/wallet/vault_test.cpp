// The registry file, the per-user folder, and the changes that manage the vault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "vault_fixture.hpp"
#include "wallet/commands.hpp"

namespace vz::wallet {
namespace {

using testing::bytes_of_text;
using testing::VaultTest;

const char* const kDefaultRegistry =
    "{\n  \"active_id\": null,\n  \"active_network\": \"amoy\",\n  \"wallets\": [],\n  \"explorer_api_key\": null,\n"
    "  \"address_book\": [],\n  \"auto_lock_minutes\": 5\n}";

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(VaultTest, StartWithoutAFileWritesNothingAndTheFirstSaveWritesTheDefaultBytes) {
  WalletState state = load();
  EXPECT_TRUE(std::filesystem::is_directory(base()));
  EXPECT_EQ(mode_of(base()), 0700u);
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  EXPECT_FALSE(state.unlocked());
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text(), kDefaultRegistry);
  EXPECT_EQ(mode_of(registry_file()), 0600u);
  EXPECT_EQ(mode_of(keystore_path("x").value().parent_path()), 0700u);
}

TEST_F(VaultTest, StrictReaderFallsBackToTheDefaultAndKeepsTheFileAside) {
  const char* const unreadable[] = {
      "",
      "not json",
      "\xEF\xBB\xBF{}",
      "{} x",
      "{\"auto_lock_minutes\": -1}",
      "{\"auto_lock_minutes\": 5.0}",
      "{\"auto_lock_minutes\": 5e0}",
      "{\"auto_lock_minutes\": 18446744073709551616}",
      "{\"active_network\": \"amoy\", \"active_network\": \"polygon\"}",
      "{\"active_network\": null}",
      "{\"wallets\": [{\"id\": \"a\", \"name\": \"n\", \"address\": \"0x\", \"kind\": \"privkey\"}]}",
      "{\"wallets\": [[\"a\", \"n\", \"0x\", \"privkey\", \"t\", \"extra\"]]}",
      "{\"address_book\": [{\"id\": \"c\", \"name\": \"n\", \"address\": \"0x\", \"id\": \"d\"}]}",
      "[]",
      "[null, \"amoy\", [], null, [], 5, 6]",
      "{\"active_id\": \"\xff\"}",
  };
  for (const char* text : unreadable) {
    SetUp();
    write_registry_text(text);
    WalletState state = load();
    EXPECT_TRUE(state.registry.wallets.empty()) << text;
    EXPECT_EQ(state.registry.auto_lock_minutes, 5u) << text;
    EXPECT_EQ(state.registry.active_network, "amoy") << text;
    // Nothing is lost: the first save keeps the old bytes aside before it writes.
    EXPECT_EQ(registry_text(), text);
    ASSERT_TRUE(save_registry(state).has_value());
    EXPECT_EQ(registry_text(), kDefaultRegistry);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(base()))
      if (entry.path().filename().string().starts_with("wallets.json.unreadable-"))
        aside.push_back(files::read_file(entry.path()).value());
    EXPECT_EQ(aside, std::vector<std::string>{text});
    TearDown();
  }
}

TEST_F(VaultTest, ReaderDefaultsUnknownMembersAndRecordsByPosition) {
  struct Case {
    const char* text;
    std::optional<std::string> active_id;
    std::string network;
    size_t wallets;
    uint64_t minutes;
  };
  const Case cases[] = {
      {"{}", std::nullopt, "amoy", 0, 5},
      {" \t\r\n{\"future\": {\"x\": [1, 2]}, \"auto_lock_minutes\": 0}\n ", std::nullopt, "amoy", 0, 0},
      {"{\"active_id\": \"ghost\", \"active_network\": \"mainnet\"}", "ghost", "mainnet", 0, 5},
      {"[\"w\"]", "w", "amoy", 0, 5},
      {"[null, \"polygon\", [[\"w\", \"n\", \"0xA\", \"privkey\", \"t\"]], null, [[\"c\", \"n\", \"0xB\"]], 7]",
       std::nullopt, "polygon", 1, 7},
  };
  for (const Case& c : cases) {
    SetUp();
    write_registry_text(c.text);
    WalletState state = load();
    EXPECT_FALSE(state.unreadable_registry) << c.text;
    EXPECT_EQ(state.registry.active_id, c.active_id) << c.text;
    EXPECT_EQ(state.registry.active_network, c.network) << c.text;
    EXPECT_EQ(state.registry.wallets.size(), c.wallets) << c.text;
    EXPECT_EQ(state.registry.auto_lock_minutes, c.minutes) << c.text;
    ASSERT_TRUE(save_registry(state).has_value());
    EXPECT_EQ(registry_text().find("future"), std::string::npos);
    TearDown();
  }
}

TEST_F(VaultTest, WriterLayoutAndEscapesRoundTrip) {
  WalletState state = load();
  state.registry.wallets.push_back({"id-1", "q\"b\\n\n\t\x01\x1f\x7f é", "0xA", "mnemonic", "2025-01-02T03:04:05.120+00:00"});
  state.registry.address_book.push_back({"c-1", "Bob", "0xB"});
  state.registry.active_id = "id-1";
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text(),
            "{\n  \"active_id\": \"id-1\",\n  \"active_network\": \"amoy\",\n  \"wallets\": [\n    {\n"
            "      \"id\": \"id-1\",\n      \"name\": \"q\\\"b\\\\n\\n\\t\\u0001\\u001f\x7f é\",\n"
            "      \"address\": \"0xA\",\n      \"kind\": \"mnemonic\",\n"
            "      \"created_at\": \"2025-01-02T03:04:05.120+00:00\"\n    }\n  ],\n  \"explorer_api_key\": null,\n"
            "  \"address_book\": [\n    {\n      \"id\": \"c-1\",\n      \"name\": \"Bob\",\n      \"address\": \"0xB\"\n"
            "    }\n  ],\n  \"auto_lock_minutes\": 5\n}");
  WalletState again = load();
  EXPECT_EQ(again.registry.wallets, state.registry.wallets);
  EXPECT_EQ(again.registry.address_book, state.registry.address_book);
}

TEST_F(VaultTest, ExplorerKeyIsNeverStoredInClear) {
  write_registry_text("{\"explorer_api_key\": \"OLDCLEARKEY\"}");
  WalletState state = load();
  ASSERT_TRUE(state.registry.explorer_api_key);
  EXPECT_EQ(state.registry.explorer_api_key->view(), "OLDCLEARKEY");
  EXPECT_TRUE(cmd_wallet_status(state).has_explorer_key);
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text().find("OLDCLEARKEY"), std::string::npos);

  struct Case {
    const char* given;
    std::optional<std::string> kept;
  };
  for (const Case& c : {Case{"  SECRET123\t", "SECRET123"}, Case{"   ", std::nullopt}, Case{"", std::nullopt}}) {
    ASSERT_TRUE(set_explorer_key(state, SecretBytes(std::string_view(c.given))).has_value());
    WalletState reread = load();
    EXPECT_EQ(reread.registry.explorer_api_key ? std::optional<std::string>(std::string(reread.registry.explorer_api_key->view()))
                                               : std::nullopt,
              c.kept);
    EXPECT_EQ(registry_text().find("SECRET123"), std::string::npos);
    EXPECT_EQ(registry_text().find("\"explorer_api_key\": null") != std::string::npos, !c.kept);
  }
  // A stored key that cannot be opened reads as none; the rest of the registry still loads.
  write_registry_text("{\"explorer_api_key\": \"sealed:zz\", \"auto_lock_minutes\": 9}");
  WalletState foreign = load();
  EXPECT_FALSE(foreign.registry.explorer_api_key);
  EXPECT_EQ(foreign.registry.auto_lock_minutes, 9u);
  // An empty stored key reads as no key in the status.
  write_registry_text("{\"explorer_api_key\": \"\"}");
  WalletState empty_key = load();
  EXPECT_FALSE(cmd_wallet_status(empty_key).has_explorer_key);
}

TEST_F(VaultTest, FailedRenameKeepsTheOldRegistryAndTheChange) {
  WalletState state = load();
  ASSERT_TRUE(save_registry(state).has_value());
  // A non-empty folder in the registry's place makes the rename fail.
  std::filesystem::remove(registry_file());
  std::filesystem::create_directories(registry_file() / "blocker");
  const auto failed = set_auto_lock(state, 42);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().ends_with(")")) << failed.error();
  EXPECT_NE(failed.error().find("(os error "), std::string::npos);
  EXPECT_NE(files::read_file(base() / "wallets.json.tmp").value().find("\"auto_lock_minutes\": 42"), std::string::npos);
  EXPECT_EQ(cmd_wallet_status(state).auto_lock_minutes, 42u);
}

TEST_F(VaultTest, ManagingWallets) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  const WalletMeta c = add_wallet(state, 3, "password1");
  EXPECT_EQ(set_active_wallet(state, " " + b.id).error(), "NO_SUCH_WALLET");
  EXPECT_EQ(set_active_wallet(state, "WALLET-2").error(), "NO_SUCH_WALLET");
  EXPECT_EQ(rename_wallet(state, "nope", "x").error(), "NO_SUCH_WALLET");
  ASSERT_TRUE(set_active_wallet(state, b.id).has_value());
  ASSERT_TRUE(rename_wallet(state, c.id, "  Savings \u00a0").has_value());
  ASSERT_TRUE(rename_wallet(state, a.id, "   ").has_value());
  WalletState reread = load();
  EXPECT_EQ(reread.registry.active_id, b.id);
  EXPECT_EQ(reread.registry.wallets[2].name, "Savings");
  EXPECT_EQ(reread.registry.wallets[0].name, "");

  ASSERT_TRUE(unlock_vault(state, bytes_of_text("password1")).has_value());
  // Removing the active wallet makes the first remaining one active; its key and file go.
  ASSERT_TRUE(remove_wallet(state, b.id).has_value());
  EXPECT_FALSE(std::filesystem::exists(keystore_path(b.id).value()));
  EXPECT_FALSE(state.keys.contains(b.id));
  EXPECT_EQ(state.registry.active_id, a.id);
  // Removing one that is not active leaves the active one; an unknown id changes nothing.
  ASSERT_TRUE(remove_wallet(state, c.id).has_value());
  ASSERT_TRUE(remove_wallet(state, "unknown").has_value());
  EXPECT_EQ(state.registry.active_id, a.id);
  ASSERT_TRUE(remove_wallet(state, a.id).has_value());
  const WalletStatus status = cmd_wallet_status(state);
  EXPECT_FALSE(status.initialized);
  EXPECT_TRUE(status.unlocked);
  EXPECT_TRUE(status.wallets.empty());
  EXPECT_EQ(load().registry.active_id, std::nullopt);
}

TEST_F(VaultTest, IdsThatNameNoFileDeleteNothing) {
  WalletState state = load();
  std::filesystem::create_directories(base() / "wallets");
  const auto outside = base() / "victim.keystore";
  ASSERT_TRUE(files::write_file(outside, "keep").has_value());
  ASSERT_TRUE(files::write_file(base() / "wallets" / "a.keystore", "keep").has_value());
  for (const std::string& id : std::vector<std::string>{"../victim", "..\\victim", "c:victim", std::string("a\0b", 3), "a/../../victim"}) {
    EXPECT_TRUE(remove_wallet(state, id).has_value()) << id;
    EXPECT_FALSE(keystore_path(id).has_value()) << id;
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(base() / "wallets" / "a.keystore"));
}

TEST_F(VaultTest, Networks) {
  const NetworkSettings settings{"http://127.0.0.1:1/amoy", "http://127.0.0.1:1/polygon", "0xAbC0000000000000000000000000000000000001"};
  EXPECT_EQ(to_compact(Json(cmd_wallet_networks(settings))),
            R"([{"key":"amoy","name":"Polygon Amoy","chain_id":80002,"rpc":"http://127.0.0.1:1/amoy",)"
            R"("explorer":"https://amoy.polygonscan.com","native_symbol":"POL","wexa_token":"0xAbC0000000000000000000000000000000000001","testnet":true},)"
            R"({"key":"polygon","name":"Polygon","chain_id":137,"rpc":"http://127.0.0.1:1/polygon",)"
            R"("explorer":"https://polygonscan.com","native_symbol":"POL","wexa_token":null,"testnet":false}])");
  WalletState state = load();
  for (const char* key : {"Polygon", " amoy", "", "mainnet"}) EXPECT_EQ(set_network(state, key).error(), "NO_SUCH_NETWORK") << key;
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  ASSERT_TRUE(set_network(state, "polygon").has_value());  // locked and empty: accepted
  EXPECT_EQ(load().registry.active_network, "polygon");
  EXPECT_EQ(active_network(state.registry, settings).chain_id, 137u);
  state.registry.active_network = "mainnet";
  EXPECT_EQ(active_network(state.registry, settings).key, "amoy");
  EXPECT_EQ(cmd_wallet_status(state).active_network, "mainnet");
}

}  // namespace
}  // namespace vz::wallet
