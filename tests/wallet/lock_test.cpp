// Unlocking across wallets, locking, and the idle lock on an injected clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "error_of.hpp"
#include "vault_fixture.hpp"
#include "wallet/vault/backup_transfer.hpp"
#include "wallet/vault/commands.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of_text;
using testing::error_of;
using testing::VaultTest;

SecretBytes pw(std::string_view text) { return SecretBytes(text); }

TEST_F(VaultTest, UnlockAcrossWalletsAndItsFailureCodes) {
  WalletState state = load();
  EXPECT_EQ(cmd_wallet_unlock(state, pw("anything")).error(), "NO_WALLET");
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  EXPECT_EQ(cmd_wallet_unlock(state, pw("password2")).error(), "WRONG_PASSWORD");
  EXPECT_EQ(cmd_wallet_unlock(state, pw("")).error(), "WRONG_PASSWORD");

  auto status = cmd_wallet_unlock(state, pw("password1"));
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_TRUE(status->unlocked);
  EXPECT_EQ(to_compact(Json(*status)),
            R"({"initialized":true,"unlocked":true,"active_network":"amoy","has_explorer_key":false,"auto_lock_minutes":5,"wallets":[)"
            R"({"id":"wallet-1","name":"Wallet 1","address":")" + a.address + R"(","kind":"privkey","active":true},)"
            R"({"id":"wallet-2","name":"Wallet 2","address":")" + b.address + R"(","kind":"privkey","active":false}]})");
  EXPECT_EQ(state.keys.at(b.id)->address(), b.address);

  // A wrong password leaves an unlocked vault unlocked, with its former password and keys.
  EXPECT_EQ(cmd_wallet_unlock(state, pw("nope")).error(), "WRONG_PASSWORD");
  EXPECT_TRUE(cmd_wallet_status(state).unlocked);
  EXPECT_EQ(state.password->view(), "password1");
  EXPECT_EQ(state.keys.size(), 2u);

  cmd_wallet_lock(state);
  EXPECT_FALSE(state.unlocked());
  EXPECT_TRUE(state.keys.empty());
  EXPECT_FALSE(state.last_activity);
  cmd_wallet_lock(state);  // locking a locked vault changes nothing

  // The second keystore missing: the first opened, so the code is KEYSTORE_ERROR; the first
  // missing: WRONG_PASSWORD. Either way the vault stays as it was.
  const auto second = keystore_path(folder(), b.id).value();
  const auto kept = files::read_regular_file(second, size_t{1} << 32).value();
  std::filesystem::remove(second);
  EXPECT_EQ(cmd_wallet_unlock(state, pw("password1")).error(), "KEYSTORE_ERROR");
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
  ASSERT_TRUE(vz::testing::write_file(second, kept).has_value());
  std::filesystem::remove(keystore_path(folder(), a.id).value());
  EXPECT_EQ(cmd_wallet_unlock(state, pw("password1")).error(), "WRONG_PASSWORD");
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
  EXPECT_TRUE(state.keys.empty());
}

TEST_F(VaultTest, UnlockReadsPbkdf2AndRefusesKeysOffTheCurve) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "pw");
  // The published PBKDF2 vector (password "testpassword") replaces the first keystore.
  ASSERT_TRUE(vz::testing::write_file(keystore_path(folder(), a.id).value(),
      R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"6087dab2f9fdbbfaddc31a909735c1e6"},)"
      R"("ciphertext":"5318b4d5bcd28de64ee5559e671353e16f075ecae9f99c7a79a38af5f869aa46","kdf":"pbkdf2",)"
      R"("kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256","salt":"ae3cd4e7013836a3df6bd7241b12db061dbe2c6785853cce422d148a624ce0bd"},)"
      R"("mac":"517ead924a9d0dc3124507e3393d175ce3ff7c1e96529c6c555ce9e51205e9b2"},"id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})")
                  .has_value());
  state.registry.wallets.front().address = "0x008AeEda4D805471dF9b2A5B0f38A0C3bCBA786b";
  ASSERT_TRUE(cmd_wallet_unlock(state, pw("testpassword")).has_value());
  EXPECT_EQ(state.keys.at(a.id)->address(), "0x008AeEda4D805471dF9b2A5B0f38A0C3bCBA786b");

  // A keystore holding zero bytes decrypts but is no secret key.
  const std::vector<uint8_t> zero(32, 0);
  ASSERT_TRUE(write_keystore(keystore_path(folder(), a.id).value(), zero, bytes_of_text("pw")).has_value());
  EXPECT_EQ(cmd_wallet_unlock(state, pw("pw")).error(), "signature error");
  EXPECT_EQ(state.password->view(), "testpassword");

  // A registry id that names no file is a keystore that is not there.
  state.registry.wallets.front().id = "../wallet-1";
  EXPECT_EQ(cmd_wallet_unlock(state, pw("pw")).error(), "WRONG_PASSWORD");
}

// The keystore text with the first hex digit of its IV changed: the MAC does not cover the IV, so
// it still opens with the right password, to another key.
std::string with_iv_flipped(std::string text) {
  const auto at = text.find(R"("iv":")") + 6;
  text[at] = text[at] == '0' ? '1' : '0';
  return text;
}

TEST_F(VaultTest, AKeystoreThatOpensToAnotherWalletsKeyIsAKeystoreError) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  const auto file_a = keystore_path(folder(), a.id).value(), file_b = keystore_path(folder(), b.id).value();
  const std::string text_a = files::read_regular_file(file_a, size_t{1} << 32).value(), text_b = files::read_regular_file(file_b, size_t{1} << 32).value();
  ASSERT_TRUE(cmd_wallet_unlock(state, pw("password1")).has_value());

  struct Case { std::string name, a, b; };
  const Case cases[] = {
      {"first IV", with_iv_flipped(text_a), text_b},
      {"second IV", text_a, with_iv_flipped(text_b)},
      {"swapped", text_b, text_a},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(vz::testing::write_file(file_a, c.a).has_value());
    ASSERT_TRUE(vz::testing::write_file(file_b, c.b).has_value());
    // Unlocked or locked, the vault keeps what it held.
    EXPECT_EQ(error_of(cmd_wallet_unlock(state, pw("password1"))), "KEYSTORE_ERROR") << c.name;
    EXPECT_EQ(state.keys.at(a.id)->address(), a.address) << c.name;
    cmd_wallet_lock(state);
    EXPECT_EQ(error_of(cmd_wallet_unlock(state, pw("password1"))), "KEYSTORE_ERROR") << c.name;
    EXPECT_FALSE(cmd_wallet_status(state).unlocked) << c.name;
    EXPECT_TRUE(state.keys.empty()) << c.name;
    ASSERT_TRUE(vz::testing::write_file(file_a, text_a).has_value());
    ASSERT_TRUE(vz::testing::write_file(file_b, text_b).has_value());
    ASSERT_TRUE(cmd_wallet_unlock(state, pw("password1")).has_value()) << c.name;
  }

  // A key held under another wallet's id is never revealed or backed up under its name.
  auto other = UnlockedKey::from_secret(state.keys.at(b.id)->secret()).value();
  state.keys[a.id] = std::move(other);
  EXPECT_EQ(error_of(cmd_wallet_reveal_private_key(state, a.id, pw("password1"))), "KEYSTORE_ERROR");
  EXPECT_EQ(error_of(export_backup(state, bytes_of_text("backup-password"))), "KEYSTORE_ERROR");
}

TEST_F(VaultTest, AKeystoreThatIsNoRegularFileFailsAtOnce) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const auto file = keystore_path(folder(), a.id).value();
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto unlock = std::async(std::launch::async, [&] { return cmd_wallet_unlock(state, pw("password1")); });
  if (unlock.wait_for(10s) != std::future_status::ready) {
    // A reader waits in open() for a writer: give it one that writes nothing.
    ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "unlock waited on the FIFO";
  }
  EXPECT_EQ(error_of(unlock.get()), "WRONG_PASSWORD");
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
}

TEST_F(VaultTest, AutoLockOnTheMonotonicClock) {
  WalletState state = load();
  add_wallet(state, 1, "password1");
  state.registry.auto_lock_minutes = 1;
  ASSERT_TRUE(cmd_wallet_unlock(state, pw("password1")).has_value());
  const auto unlocked_at = clock;
  clock = unlocked_at + 59900ms;
  EXPECT_TRUE(cmd_wallet_status(state).unlocked);  // polling does not refresh the idle time
  clock = unlocked_at + 60s;
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
  EXPECT_TRUE(state.keys.empty());

  // Setting the period while unlocked restarts the idle time; while locked it leaves it absent.
  ASSERT_TRUE(set_auto_lock(state, 2).has_value());
  EXPECT_FALSE(state.last_activity);
  ASSERT_TRUE(cmd_wallet_unlock(state, pw("password1")).has_value());
  clock += 100s;
  ASSERT_TRUE(set_auto_lock(state, 2).has_value());
  clock += 119s;
  EXPECT_FALSE(auto_lock_check(state));
  clock += 1s;
  EXPECT_TRUE(auto_lock_check(state));

  // 0 never locks; neither does a period too long to count in seconds.
  for (uint64_t minutes : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
    ASSERT_TRUE(set_auto_lock(state, minutes).has_value());
    ASSERT_TRUE(cmd_wallet_unlock(state, pw("password1")).has_value());
    clock += std::chrono::hours(24 * 365 * 100);
    EXPECT_TRUE(cmd_wallet_status(state).unlocked) << minutes;
  }
}

}  // namespace
}  // namespace vz::wallet
