// A process killed at random moments while it adds wallets and saves the registry leaves either
// the old or the new registry, and every wallet it lists has its keystore.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "../common/child_check.hpp"
#include "vault_fixture.hpp"
#include "wallet/crypto/keystore.hpp"

namespace vz::wallet {
namespace {

using testing::bytes_of_text;
using testing::VaultTest;

// Adds wallets one after another, as adding one does: keystore first, then the registry. Writes
// one byte to `progress` after each save. Never returns.
[[noreturn]] void keep_adding(int progress) {
  WalletState state = load_wallet_state(files::user_data_folder(), testing::fake_protection());
  for (uint32_t n = static_cast<uint32_t>(state.registry.wallets.size()) + 1;; ++n) {
    std::vector<uint8_t> secret(32, 0x22);
    secret[28] = static_cast<uint8_t>(n >> 8);
    secret[31] = static_cast<uint8_t>(n);
    const std::string id = "w" + std::to_string(n);
    if (!write_keystore(keystore_path(state.folder, id).value(), secret, bytes_of_text("crash-pass"))) _exit(3);
    state.registry.wallets.push_back({id, "n", address_of_secret(secret).value(), "privkey", "t"});
    if (!save_registry(state)) _exit(4);
    const char byte = 1;
    if (::write(progress, &byte, 1) != 1) _exit(5);
  }
}

TEST_F(VaultTest, KilledDuringSavesLeavesAWholeVault) {
  std::mt19937 random(std::random_device{}());
  size_t acknowledged = 0;
  for (int round = 0; round < 8; ++round) {
    const vz::testing::Child child = vz::testing::spawn_child(keep_adding);
    ASSERT_GE(child.pid, 0);
    // Wait for one finished save, then kill somewhere inside the saves that follow.
    pollfd fd{child.output, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 30'000), 1) << "the child made no progress";
    char byte;
    ASSERT_EQ(::read(child.output, &byte, 1), 1);
    const auto kill_after = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 80'000)(random));
    const auto deadline = std::chrono::steady_clock::now() + kill_after;
    size_t seen = 1;
    // Count the saves that finish before the kill; each is then on disk.
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) == 1 && ::read(child.output, &byte, 1) == 1) ++seen;
    }
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
    while (::read(child.output, &byte, 1) == 1) ++seen;  // saves acknowledged before it died
    ::close(child.output);
    acknowledged += seen;

    WalletState state = load();
    ASSERT_FALSE(state.unreadable_registry) << "round " << round << ": " << registry_text();
    const auto& wallets = state.registry.wallets;
    // The old registry (the last acknowledged save) or the new one (the save in flight).
    ASSERT_GE(wallets.size(), acknowledged) << "round " << round;
    ASSERT_LE(wallets.size(), acknowledged + 1) << "round " << round;
    acknowledged = wallets.size();
    for (const WalletMeta& w : wallets) ASSERT_TRUE(std::filesystem::exists(keystore_path(folder(), w.id).value())) << w.id;
    auto text = files::read_regular_file(keystore_path(folder(), wallets.back().id).value(), size_t{1} << 32);
    ASSERT_TRUE(text.has_value());
    auto secret = open_keystore(*text, bytes_of_text("crash-pass"));
    ASSERT_TRUE(secret.has_value()) << wallets.back().id << ": " << secret.error();
    EXPECT_EQ(address_of_secret(secret->span()).value(), wallets.back().address);
  }
}

}  // namespace
}  // namespace vz::wallet
