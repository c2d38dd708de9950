// The wallet's rows in the program's command table, called as the page calls them.
#include <gtest/gtest.h>

#include "../main/fixture.hpp"
#include "common/files.hpp"
#include "vault_fixture.hpp"
#include "wallet/lock.hpp"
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
  app::testing::FakeShell fake;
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
  WalletState again = load_wallet_state();
  const SecretBytes* key = explorer_key(again);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->view(), "explorer-secret-123");
}

TEST_F(WalletRows, KeysContactsAndRevealThroughTheTable) {
  const auto words = call("cmd_wallet_wordlist");
  ASSERT_TRUE(words.ok);
  ASSERT_EQ(words.value.size(), 2048u);
  EXPECT_EQ(words.value[0], "abandon");
  EXPECT_EQ(words.value[2047], "zoo");
  const auto qr = call("cmd_wallet_qr", Json{{"data", "0x52908400098527886E0F7030069857D2E4169EE7"}});
  ASSERT_TRUE(qr.ok);
  EXPECT_TRUE(qr.value.get<std::string>().starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 37 37\""));
  EXPECT_EQ(call("cmd_wallet_qr", Json{{"data", std::string(2332, 'q')}}).value, "data too long");

  EXPECT_EQ(call("cmd_wallet_create", Json{{"name", "A"}, {"password", nullptr}}).value, "PASSWORD_REQUIRED");
  EXPECT_EQ(call("cmd_wallet_import_private_key", Json{{"name", "A"}, {"password", "password1"}}).value,
            "invalid args `privateKey` for command `cmd_wallet_import_private_key`: command "
            "cmd_wallet_import_private_key missing required key privateKey");
  const auto created = call("cmd_wallet_create", Json{{"name", "A"}, {"password", "password1"}});
  ASSERT_TRUE(created.ok) << created.text();
  const std::string id = created.value["id"];
  EXPECT_EQ(created.value.size(), 3u);
  EXPECT_EQ(std::ranges::count(created.value["mnemonic"].get<std::string>(), ' '), 23);
  const auto imported = call("cmd_wallet_import_mnemonic",
                             Json{{"name", ""}, {"phrase", created.value["mnemonic"]}, {"password", "password1"}});
  EXPECT_EQ(imported.value, "WALLET_EXISTS");
  const auto raw = call("cmd_wallet_import_private_key",
                        Json{{"name", "B"}, {"privateKey", "0x" + std::string(62, '0') + "2a"}});
  ASSERT_TRUE(raw.ok) << raw.text();

  const auto revealed = call("cmd_wallet_reveal_private_key", Json{{"id", raw.value}, {"password", "password1"}});
  EXPECT_EQ(revealed.value, std::string(62, '0') + "2a");
  EXPECT_EQ(call("cmd_wallet_reveal_private_key", Json{{"id", id}, {"password", "password2"}}).value, "WRONG_PASSWORD");

  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  EXPECT_EQ(call("cmd_wallet_reveal_private_key", Json{{"id", id}, {"password", "password1"}}).value, "LOCKED");
  EXPECT_EQ(call("cmd_wallet_contact_add", Json{{"name", " Shop "}, {"address", "0xde709f2102306220921060314715629080e2fb77"}})
                .text(),
            "null");
  EXPECT_EQ(call("cmd_wallet_contact_add", Json{{"name", ""}, {"address", "0xDE709F2102306220921060314715629080E2FB77"}}).value,
            "CONTACT_EXISTS");
  const auto contacts = call("cmd_wallet_contacts");
  ASSERT_EQ(contacts.value.size(), 1u);
  const std::string contact_id = contacts.value[0]["id"];
  EXPECT_EQ(contacts.text(), R"([{"id":")" + contact_id +
                                 R"(","name":"Shop","address":"0xde709f2102306220921060314715629080e2fb77"}])");
  EXPECT_EQ(call("cmd_wallet_contact_remove", Json{{"id", contact_id}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_contacts").text(), "[]");

  // A restart finds both wallets behind the same password.
  WalletState restarted = load();
  ASSERT_TRUE(unlock_vault(restarted, testing::bytes_of_text("password1")).has_value());
  EXPECT_EQ(restarted.keys.at(id)->address(), created.value["address"]);
}

TEST_F(WalletRows, BackupRoundTripThroughTheTable) {
  EXPECT_EQ(call("cmd_wallet_backup_format").text(), R"({"name":"ZoveZada","ext":"zovezada"})");
  EXPECT_EQ(call("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).value, "LOCKED");
  ASSERT_TRUE(call("cmd_wallet_import_private_key",
                   Json{{"name", "Kept"}, {"privateKey", std::string(62, '0') + "77"}, {"password", "vault-pass"}})
                  .ok);
  fakes::FakeShell shell;
  const std::string target = (home / "wallet.zovezada").string();
  shell.answers = {fakes::kCancelled, target};
  const auto scripted = [&](const char* name, Json args) { return app::testing::call(*dispatcher, shell, name, std::move(args)); };
  EXPECT_EQ(scripted("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).text(), "null");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(scripted("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).value, target);

  // Into a fresh vault: the vault password comes with the import.
  std::filesystem::remove_all(base());
  state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                        app::make_part(runtime, std::make_shared<WalletState>(load())));
  dispatcher.emplace(table, runtime, state);
  shell.answers = {fakes::kCancelled, target, target, target};
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "backup-pass"}}).value, "CANCELLED");
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "nope-nope"}, {"vaultPassword", "x"}}).value,
            "WRONG_PASSWORD");
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "backup-pass"}, {"vaultPassword", nullptr}}).value,
            "PASSWORD_REQUIRED");
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "backup-pass"}, {"vaultPassword", "new-vault"}})
                .text(),
            "1");
  const auto status = call("cmd_wallet_status");
  EXPECT_EQ(status.value["unlocked"], true);
  EXPECT_EQ(status.value["wallets"][0]["name"], "Kept");
  EXPECT_EQ(call("cmd_wallet_reveal_private_key", Json{{"id", status.value["wallets"][0]["id"]}, {"password", "new-vault"}})
                .value,
            std::string(62, '0') + "77");
}

}  // namespace
}  // namespace vz::wallet
