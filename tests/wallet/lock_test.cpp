// Unlocking across wallets, locking, and the idle lock on an injected clock.
#include <gtest/gtest.h>

#include <chrono>

#include "vault_fixture.hpp"
#include "wallet/commands.hpp"

namespace vz::wallet {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of_text;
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
  const auto second = keystore_path(b.id).value();
  const auto kept = files::read_file(second).value();
  std::filesystem::remove(second);
  EXPECT_EQ(cmd_wallet_unlock(state, pw("password1")).error(), "KEYSTORE_ERROR");
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
  ASSERT_TRUE(files::write_file(second, kept).has_value());
  std::filesystem::remove(keystore_path(a.id).value());
  EXPECT_EQ(cmd_wallet_unlock(state, pw("password1")).error(), "WRONG_PASSWORD");
  EXPECT_FALSE(cmd_wallet_status(state).unlocked);
  EXPECT_TRUE(state.keys.empty());
}

TEST_F(VaultTest, UnlockReadsPbkdf2AndRefusesKeysOffTheCurve) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "pw");
  // The published PBKDF2 vector (password "testpassword") replaces the first keystore.
  ASSERT_TRUE(files::write_file(keystore_path(a.id).value(),
      R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"6087dab2f9fdbbfaddc31a909735c1e6"},)"
      R"("ciphertext":"5318b4d5bcd28de64ee5559e671353e16f075ecae9f99c7a79a38af5f869aa46","kdf":"pbkdf2",)"
      R"("kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256","salt":"ae3cd4e7013836a3df6bd7241b12db061dbe2c6785853cce422d148a624ce0bd"},)"
      R"("mac":"517ead924a9d0dc3124507e3393d175ce3ff7c1e96529c6c555ce9e51205e9b2"},"id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})")
                  .has_value());
  ASSERT_TRUE(cmd_wallet_unlock(state, pw("testpassword")).has_value());
  EXPECT_EQ(state.keys.at(a.id)->address(), "0x008AeEda4D805471dF9b2A5B0f38A0C3bCBA786b");

  // A keystore holding zero bytes decrypts but is no secret key.
  const std::vector<uint8_t> zero(32, 0);
  ASSERT_TRUE(write_keystore(keystore_path(a.id).value(), zero, bytes_of_text("pw")).has_value());
  EXPECT_EQ(cmd_wallet_unlock(state, pw("pw")).error(), "signature error");
  EXPECT_EQ(state.password->view(), "testpassword");

  // A registry id that names no file is a keystore that is not there.
  state.registry.wallets.front().id = "../wallet-1";
  EXPECT_EQ(cmd_wallet_unlock(state, pw("pw")).error(), "WRONG_PASSWORD");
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
