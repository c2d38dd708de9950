// The wallet's rows in the program's command table, called as the page calls them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <random>
#include <sstream>

#include "../main/fixture.hpp"
#include "common/files.hpp"
#include "vault_fixture.hpp"
#include "wallet/vault/lock.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {
namespace {


// A secret made for one test and held only masked (each byte xor kMask), so that the test itself
// keeps no copy of it: `into` writes it straight into a call's argument.
class MaskedSecret {
 public:
  // XOR with this constant turns each stored byte back into its clear value; the same constant
  // unmasks in `into` and in the memory search.
  static constexpr uint8_t kMask = 0x5a;
  MaskedSecret() {
    std::random_device random;
    // Each of the 64 bytes is one of 36 lowercase letters and digits and is stored already masked,
    // so the clear secret never sits in this object. For example, 'a' (0x61) is stored as 0x3b.
    for (auto& b : masked_) b = static_cast<uint8_t>("abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36] ^ kMask);
  }
  Json into(Json args, const char* key) const {
    // The string is first made at full length with zero bytes, and the clear bytes are then
    // written in place. No temporary string holding the clear text is ever built.
    args[key] = std::string(masked_.size(), '\0');
    // get_ref hands back the string held inside the Json, so the writes below land in `args`
    // itself.
    auto& text = args[key].get_ref<std::string&>();
    for (size_t i = 0; i < masked_.size(); ++i) text[i] = static_cast<char>(masked_[i] ^ kMask);
    // `args` is a by-value parameter, so returning it moves it. The call receives the only clear
    // copy.
    return args;
  }
  // How often the secret's last 48 bytes are found in this process's readable and writable
  // memory. (A freed heap block loses its first 16 bytes to the allocator's own use: the tail is
  // what a copy left behind keeps.) The mappings are read through /proc/self/mem, so a page that
  // cannot be read is skipped instead of faulting.
  size_t copies_in_memory() const {
    // The needle is bytes 16 to 63 of the secret, 48 bytes in all.
    constexpr size_t kFrom = 16;
    std::ifstream maps("/proc/self/maps");
    // If the open fails, mem is -1 and every pread returns -1, so each mapping breaks out at once
    // and the count is 0.
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(mem, 0);
    // Each read takes at most 1 MiB of a mapping.
    std::vector<uint8_t> block(size_t{1} << 20);
    const size_t n = masked_.size() - kFrom;
    // This is the clear value of the needle's first byte. It lets a position be rejected with one
    // comparison before the full match.
    const uint8_t first = masked_[kFrom] ^ kMask;
    size_t found = 0;
    for (std::string line; std::getline(maps, line);) {
      std::istringstream fields(line);
      std::string range, perms;
      fields >> range >> perms;
      // Only mappings whose permission field begins "rw", such as "rw-p", are searched.
      if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
      // The first field is "start-end" in hex. For example, "7f00-7f10" gives at 0x7f00 and end
      // 0x7f10.
      uintptr_t at = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
      const uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
      while (at < end) {
        // Blocks overlap by the needle's length, so a copy across a boundary is seen once.
        const size_t want = std::min<uintptr_t>(block.size(), end - at);
        // In /proc/self/mem the file offset is the virtual address itself. A read may return fewer
        // bytes than `want`, and `len` below uses what came back.
        const ssize_t got = ::pread(mem, block.data(), want, static_cast<off_t>(at));
        if (got <= 0) break;
        const size_t len = static_cast<size_t>(got);
        for (size_t i = 0; i + n <= len; ++i) {
          if (block[i] != first) continue;
          size_t j = 1;
          while (j < n && (block[i + j] ^ kMask) == masked_[kFrom + j]) ++j;
          if (j == n) ++found;
        }
        // This stops when the read reached the mapping's end, or was too short to hold a needle.
        if (len < n || at + len >= end) break;
        // The next read starts n-1 bytes before this one's end. With a full 1 MiB read and n = 48,
        // it starts at at + 1048576 - 47. A match beginning in the last 47 bytes is then counted
        // only in the next block.
        at += len - n + 1;
      }
    }
    ::close(mem);
    return found;
  }

 private:
  // Zero-initialised, then filled by the constructor.
  std::array<uint8_t, 64> masked_{};
};

// Wires the program's command table to a dispatcher over a wallet state loaded by VaultTest::load.
// That state uses the fake protection and the test's clock.
class WalletRows : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    // Only the wallet part is real; the audio and session-cache parts are made with nullptr.
    state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                          app::make_part(runtime, std::make_shared<WalletState>(load())),
                          app::make_part<streaming::SessionCache>(runtime, nullptr));
    app::Endpoints endpoints = app::built_in_endpoints();
    // Points amoy's RPC at local port 9 and sets a token. A rejected config stops SetUp before the
    // table is built.
    ASSERT_TRUE(app::apply_test_config(endpoints, Json{{"rpc", {{"amoy", "http://127.0.0.1:9/a"}}},
                                                       {"wexa_token", "0x52908400098527886E0F7030069857D2E4169EE7"}})
                    .has_value());
    table = app::build_command_table(endpoints, protect::DataProtection(folder()));
    // The dispatcher is held in an optional so that it can be built here, after the table and
    // state exist. Tests that replace `state` emplace it again so the rows see the new state.
    dispatcher.emplace(table, runtime, runtime, state);
  }
  // Calls go through `fake`. Tests that need dialog answers pass their own shell instead.
  app::testing::Answer call(const char* name, Json args = Json::object()) {
    return app::testing::call(*dispatcher, fake, name, std::move(args));
  }

  Runtime runtime{2};
  app::AppState state;
  app::testing::FakeShell fake;
  app::CommandTable table;
  // Members are destroyed in reverse order, so the dispatcher goes before the table, state and
  // runtime it was given.
  std::optional<app::Dispatcher> dispatcher;
};

TEST_F(WalletRows, AnswersThroughTheTable) {
  // Index 0 is amoy with the configured RPC and token. Index 1 has no token, so it answers null.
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
  // Network keys match case-sensitively: "Polygon" is refused and "polygon" is accepted.
  EXPECT_EQ(call("cmd_wallet_set_network", Json{{"key", "Polygon"}}).value, "NO_SUCH_NETWORK");
  EXPECT_EQ(call("cmd_wallet_set_network", Json{{"key", "polygon"}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_set_auto_lock", Json{{"minutes", 0}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_set_active", Json{{"id", "x"}}).value, "NO_SUCH_WALLET");
  EXPECT_EQ(call("cmd_wallet_rename", Json{{"id", "x"}, {"name", "y"}}).value, "NO_SUCH_WALLET");
  // Removing an unknown id is no error and answers null.
  EXPECT_EQ(call("cmd_wallet_remove", Json{{"id", "x"}}).text(), "null");
  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  // Rereading from disk shows that the network and auto-lock changes were saved.
  const WalletState reread = load();
  EXPECT_EQ(reread.registry.active_network, "polygon");
  EXPECT_EQ(reread.registry.auto_lock_minutes, 0u);
}

TEST_F(WalletRows, TheExplorerKeyIsSealedWithThePerUserKeyAtRest) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no Secret Service: the per-user key file is used
  // The state is rebuilt with the program's real protection instead of the fake. The dispatcher is
  // emplaced again so the table's rows reach it.
  state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                        app::make_part(runtime, std::make_shared<WalletState>(load_wallet_state(folder(), real_protection()))),
                        app::make_part<streaming::SessionCache>(runtime, nullptr));
  dispatcher.emplace(table, runtime, runtime, state);
  // The surrounding spaces are trimmed before sealing, as the read-back below shows.
  EXPECT_EQ(call("cmd_wallet_set_explorer_key", Json{{"key", " explorer-secret-123 "}}).text(), "null");
  // Reads up to 1 << 32 bytes, 4 GiB.
  const std::string file = files::read_regular_file(base() / "wallets.json", size_t{1} << 32).value();
  EXPECT_EQ(file.find("explorer-secret-123"), std::string::npos) << file;
  EXPECT_NE(file.find("vzp1:"), std::string::npos) << file;
  // A restart reads it back through the same key.
  WalletState again = load_wallet_state(folder(), real_protection());
  const SecretBytes* key = explorer_key(again);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->view(), "explorer-secret-123");
}

TEST_F(WalletRows, KeysContactsAndRevealThroughTheTable) {
  const auto words = call("cmd_wallet_wordlist");
  ASSERT_TRUE(words.ok);
  // The English BIP-39 list: 2048 words from "abandon" to "zoo".
  ASSERT_EQ(words.value.size(), 2048u);
  EXPECT_EQ(words.value[0], "abandon");
  EXPECT_EQ(words.value[2047], "zoo");
  const auto qr = call("cmd_wallet_qr", Json{{"data", "0x52908400098527886E0F7030069857D2E4169EE7"}});
  ASSERT_TRUE(qr.ok);
  EXPECT_TRUE(qr.value.get<std::string>().starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 37 37\""));
  // A 2332-byte input is refused with "data too long".
  EXPECT_EQ(call("cmd_wallet_qr", Json{{"data", std::string(2332, 'q')}}).value, "data too long");

  // A null password answers PASSWORD_REQUIRED. An absent key, as in the next call, fails argument
  // checking instead.
  EXPECT_EQ(call("cmd_wallet_create", Json{{"name", "A"}, {"password", nullptr}}).value, "PASSWORD_REQUIRED");
  EXPECT_EQ(call("cmd_wallet_import_private_key", Json{{"name", "A"}, {"password", "password1"}}).value,
            "invalid args `privateKey` for command `cmd_wallet_import_private_key`: command "
            "cmd_wallet_import_private_key missing required key privateKey");
  const auto created = call("cmd_wallet_create", Json{{"name", "A"}, {"password", "password1"}});
  ASSERT_TRUE(created.ok) << created.text();
  const std::string id = created.value["id"];
  // The answer has three members: id, mnemonic and address (the address is checked after the
  // restart).
  EXPECT_EQ(created.value.size(), 3u);
  // 23 spaces mean 24 words.
  EXPECT_EQ(std::ranges::count(created.value["mnemonic"].get<std::string>(), ' '), 23);
  const auto imported = call("cmd_wallet_import_mnemonic",
                             Json{{"name", ""}, {"phrase", created.value["mnemonic"]}, {"password", "password1"}});
  EXPECT_EQ(imported.value, "WALLET_EXISTS");
  // No password is given here, yet the import succeeds on the vault the create just set up; the
  // reveal with password1 then opens it.
  const auto raw = call("cmd_wallet_import_private_key",
                        Json{{"name", "B"}, {"privateKey", "0x" + std::string(62, '0') + "2a"}});
  ASSERT_TRUE(raw.ok) << raw.text();

  const auto revealed = call("cmd_wallet_reveal_private_key", Json{{"id", raw.value}, {"password", "password1"}});
  // The key is revealed without its 0x prefix.
  EXPECT_EQ(revealed.value, std::string(62, '0') + "2a");
  EXPECT_EQ(call("cmd_wallet_reveal_private_key", Json{{"id", id}, {"password", "password2"}}).value, "WRONG_PASSWORD");

  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  EXPECT_EQ(call("cmd_wallet_reveal_private_key", Json{{"id", id}, {"password", "password1"}}).value, "LOCKED");
  // Contacts are added while locked. The name is stored trimmed, and the address match ignores
  // case, as the duplicate below shows.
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
  // Export answers LOCKED while no wallet exists yet.
  EXPECT_EQ(call("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).value, "LOCKED");
  ASSERT_TRUE(call("cmd_wallet_import_private_key",
                   Json{{"name", "Kept"}, {"privateKey", std::string(62, '0') + "77"}, {"password", "vault-pass"}})
                  .ok);
  fakes::FakeShell shell;
  const std::string target = (home / "wallet.zovezada").string();
  // The first dialog is cancelled, so the export answers null and writes no file. The second
  // dialog gives the target.
  shell.answers = {fakes::kCancelled, target};
  const auto scripted = [&](const char* name, Json args) { return app::testing::call(*dispatcher, shell, name, std::move(args)); };
  EXPECT_EQ(scripted("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).text(), "null");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(scripted("cmd_wallet_export_backup", Json{{"password", "backup-pass"}}).value, target);

  // Into a fresh vault: the vault password comes with the import.
  std::filesystem::remove_all(base());
  // A fresh vault after the data folder was removed. The rows see it only after the dispatcher is
  // emplaced again.
  state = app::AppState(app::make_part<audio::AudioEngine>(runtime, nullptr),
                        app::make_part(runtime, std::make_shared<WalletState>(load())),
                        app::make_part<streaming::SessionCache>(runtime, nullptr));
  dispatcher.emplace(table, runtime, runtime, state);
  // One answer for each of the four imports: a cancel, then the target three times.
  shell.answers = {fakes::kCancelled, target, target, target};
  // The cancel is answered even though no vaultPassword was given, so an absent vaultPassword is
  // no argument error.
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "backup-pass"}}).value, "CANCELLED");
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "nope-nope"}, {"vaultPassword", "x"}}).value,
            "WRONG_PASSWORD");
  EXPECT_EQ(scripted("cmd_wallet_import_backup", Json{{"backupPassword", "backup-pass"}, {"vaultPassword", nullptr}}).value,
            "PASSWORD_REQUIRED");
  // Answers 1 for this one-wallet backup imported into an empty vault, and leaves the vault
  // unlocked under the new password.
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

TEST_F(WalletRows, NoPasswordOutlivesTheCommandsThatUsedIt) {
  // Two independent secrets, so each command's leftovers are counted separately.
  const MaskedSecret vault, backup;
  {
    // The search sees a copy where there is one.
    Json probe = vault.into(Json::object(), "password");
    // The probe Json holds a clear copy, so at least one match proves the search can see one.
    EXPECT_GE(vault.copies_in_memory(), 1u);
    auto& text = probe["password"].get_ref<std::string&>();
    // The probe is wiped before its block is freed, so it leaves no tail for the counts at the
    // end.
    memzero(text.data(), text.size());
  }
  // Each `into` builds a fresh argument object; the only clear copy goes into the command.
  ASSERT_TRUE(call("cmd_wallet_create", vault.into(Json{{"name", "W"}}, "password")).ok);
  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  ASSERT_TRUE(call("cmd_wallet_unlock", vault.into(Json::object(), "password")).ok);
  const std::string id = call("cmd_wallet_status").value["wallets"][0]["id"];
  EXPECT_TRUE(call("cmd_wallet_reveal_private_key", vault.into(Json{{"id", id}}, "password")).ok);
  fakes::FakeShell shell;
  const std::string target = (home / "wallet.zovezada").string();
  // One answer for the export and one for the import.
  shell.answers = {target, target};
  const auto scripted = [&](const char* name, Json args) { return app::testing::call(*dispatcher, shell, name, std::move(args)); };
  EXPECT_EQ(scripted("cmd_wallet_export_backup", backup.into(Json::object(), "password")).value, target);
  // Both secrets travel in one argument object. The backup's wallet is already in the vault, and
  // the import answers 0.
  EXPECT_EQ(scripted("cmd_wallet_import_backup", vault.into(backup.into(Json::object(), "backupPassword"), "vaultPassword")).text(),
            "0");
  EXPECT_EQ(call("cmd_wallet_lock").text(), "null");
  // After the lock, no tail of either secret is left anywhere in readable and writable memory.
  EXPECT_EQ(vault.copies_in_memory(), 0u);
  EXPECT_EQ(backup.copies_in_memory(), 0u);
}

}  // namespace
}  // namespace vz::wallet
