// The explorer key sealed under a key that a locked login keyring holds, run by
// with-keyring.sh --on-demand: start-up never reaches the keyring, and the first use shows the
// desktop's unlock prompt, here answered or dismissed with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "../common/command_output.hpp"
#include "common/protect.hpp"
#include "vault_fixture.hpp"
#include "wallet/vault/commands.hpp"

namespace vz::wallet {
namespace {

// The key with-keyring.sh --locked-key stores: 32 bytes of 0x2a.
const SecretBytes& keyring_key() {
  static const SecretBytes key(std::string_view(std::string(32, '\x2a')));
  return key;
}

using test::command_output;

// Waits (up to 30 s) for the keyring's prompt window, then presses the keys given to xdotool.
std::future<std::string> answer_prompt(std::string keys) {
  return std::async(std::launch::async, [keys] {
    const std::string window =
        command_output("timeout 30 xdotool search --sync --onlyvisible --class gcr-prompter 2>/dev/null | head -n 1");
    if (window.empty()) return std::string("no prompt appeared");
    command_output("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool " + keys);
    return std::string();
  });
}

bool keyring_running() {
  return command_output("dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / "
             "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets")
             .find("true") != std::string::npos;
}

class LockedKeyring : public testing::VaultTest {
 protected:
  void SetUp() override {
    if (!std::getenv("VZ_KEYRING_PROMPTS")) GTEST_SKIP() << "run by with-keyring.sh --on-demand --locked-key";
    VaultTest::SetUp();
    sealed_ = protect::seal_with(keyring_key().span(), "EXPLORERKEY");
    write_registry_text("{\"explorer_api_key\": \"" + sealed_ + "\", \"auto_lock_minutes\": 9}");
  }
  // Start-up: the registry loads without the keyring, and the status already shows the key.
  WalletState start() {
    WalletState state = load_wallet_state(folder(), real_protection());
    EXPECT_FALSE(keyring_running()) << "start-up reached the Secret Service";
    EXPECT_TRUE(cmd_wallet_status(state).has_explorer_key);
    return state;
  }
  std::string sealed_;
};

TEST_F(LockedKeyring, ADismissedPromptKeepsTheKeySealedThroughSaves) {
  WalletState state = start();
  auto dismissed = answer_prompt("key Escape");
  // A busy machine may keep the keyring from answering a use before it asks for the prompt; the
  // next use asks again, until the prompt has been dismissed.
  do {
    EXPECT_EQ(explorer_key(state), nullptr);
  } while (dismissed.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  EXPECT_EQ(dismissed.get(), "");
  EXPECT_EQ(explorer_key(state), nullptr);  // no second prompt: the answer stays no
  ASSERT_TRUE(set_auto_lock(state, 7).has_value());
  EXPECT_NE(registry_text().find("\"explorer_api_key\": \"" + sealed_ + "\""), std::string::npos) << registry_text();
  EXPECT_FALSE(std::filesystem::exists(base() / "protect.key")) << "a second key was made";
  // A new key cannot be sealed while the key stays locked: the save says so and writes nothing.
  const auto set = set_explorer_key(state, SecretBytes(std::string_view("OTHERKEY")));
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), protect::kKeyringLocked);
  EXPECT_NE(registry_text().find(sealed_), std::string::npos);
}

TEST_F(LockedKeyring, AnAnsweredPromptOpensTheKeyEvenAfterTheDeadline) {
  WalletState state = start();
  const char* password = std::getenv("VZ_KEYRING_PASSWORD");
  ASSERT_NE(password, nullptr);
  auto answered = answer_prompt(std::string("type --delay 30 ") + password + " && xdotool key Return");
  // The first use may give up before the user has typed; the prompt stays and a later use finds
  // the keyring unlocked.
  const SecretBytes* key = explorer_key(state);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (key == nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    key = explorer_key(state);
  }
  EXPECT_EQ(answered.get(), "");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->view(), "EXPLORERKEY");
  ASSERT_TRUE(set_auto_lock(state, 7).has_value());
  EXPECT_NE(registry_text().find(sealed_), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(base() / "protect.key"));
}

}  // namespace
}  // namespace vz::wallet
