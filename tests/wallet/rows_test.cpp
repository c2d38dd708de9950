// The wallet's rows in the program's command table, called as the page calls them.
#include <gtest/gtest.h>

#include "../main/fixture.hpp"
#include "common/files.hpp"
#include "vault_fixture.hpp"
#include "wallet/state.hpp"

namespace vz::wallet {
namespace {

class WalletRows : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                          app::make_part(runtime, std::make_shared<WalletState>(load())));
    app::Endpoints endpoints = app::built_in_endpoints();
    ASSERT_TRUE(app::apply_test_config(endpoints, Json{{"rpc", {{"amoy", "http://127.0.0.1:9/a"}}},
                                                       {"wexa_token", "0x52908400098527886E0F7030069857D2E4169EE7"}})
                    .has_value());
    table = app::build_command_table(endpoints);
    dispatcher.emplace(table, runtime, state);
  }
  app::testing::Answer call(const char* name, Json args = Json::object()) {
    return app::testing::call(*dispatcher, fake, name, std::move(args));
  }

  Runtime runtime{2};
  app::AppState state;
  app::testing::FakeApp fake;
  app::CommandTable table;
  std::optional<app::Dispatcher> dispatcher;
};

TEST_F(WalletRows, AnswersThroughTheTable) {
  const auto networks = call("cmd_wallet_networks");
  ASSERT_TRUE(networks.ok);
  EXPECT_EQ(networks.value[0]["rpc"], "http://127.0.0.1:9/a");
  EXPECT_EQ(networks.value[0]["wexa_token"], "0x52908400098527886E0F7030069857D2E4169EE7");
  EXPECT_TRUE(networks.value[1]["wexa_token"].is_null());

  EXPECT_EQ(call("cmd_wallet_status").text(),
            R"({"initialized":false,"unlocked":false,"active_network":"amoy","has_explorer_key":false,"auto_lock_minutes":5,"wallets":[]})");
  const auto unlock = call("cmd_wallet_unlock", Json{{"password", "x"}});
  EXPECT_FALSE(unlock.ok);
  EXPECT_EQ(unlock.value, "NO_WALLET");
  EXPECT_EQ(call("cmd_wallet_unlock").value,
            "invalid args `password` for command `cmd_wallet_unlock`: command cmd_wallet_unlock missing required key password");
  EXPECT_EQ(call("cmd_wallet_set_network", Json{{"key", "Polygon"}}).value, "NO_SUCH_NETWORK");
  EXPECT_EQ(call("cmd_wallet_set_network", Json{{"key", "polygon"}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_set_auto_lock", Json{{"minutes", 0}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_set_active", Json{{"id", "x"}}).value, "NO_SUCH_WALLET");
  EXPECT_EQ(call("cmd_wallet_rename", Json{{"id", "x"}, {"name", "y"}}).value, "NO_SUCH_WALLET");
  EXPECT_EQ(call("cmd_wallet_remove", Json{{"id", "x"}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  const WalletState reread = load();
  EXPECT_EQ(reread.registry.active_network, "polygon");
  EXPECT_EQ(reread.registry.auto_lock_minutes, 0u);
}

TEST_F(WalletRows, TheExplorerKeyIsSealedWithThePerUserKeyAtRest) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no Secret Service: the per-user key file is used
  state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                        app::make_part(runtime, std::make_shared<WalletState>(load_wallet_state())));
  dispatcher.emplace(table, runtime, state);
  EXPECT_EQ(call("cmd_wallet_set_explorer_key", Json{{"key", " explorer-secret-123 "}}).text(), "null");
  const std::string file = files::read_file(base() / "wallets.json").value();
  EXPECT_EQ(file.find("explorer-secret-123"), std::string::npos) << file;
  EXPECT_NE(file.find("vzp1:"), std::string::npos) << file;
  // A restart reads it back through the same key.
  const WalletState again = load_wallet_state();
  ASSERT_TRUE(again.registry.explorer_api_key.has_value());
  EXPECT_EQ(again.registry.explorer_api_key->view(), "explorer-secret-123");
}

}  // namespace
}  // namespace vz::wallet
