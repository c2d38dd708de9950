#pragma once
// Each vault test gets a fresh home folder, a protection double (or the real one) and a clock it
// moves by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_folder.hpp"
#include "common/files.hpp"
#include "common/hex.hpp"
#include "wallet/crypto/keystore.hpp"
#include "wallet/vault/state.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet::testing {

// Seals as "sealed:" + hex, so a test can tell the stored form and the clear text apart.
inline Protection fake_protection() {
  return Protection{
      [](std::string_view clear) -> std::expected<std::string, std::string> {
        return "sealed:" + hex::encode(std::span(reinterpret_cast<const uint8_t*>(clear.data()), clear.size()));
      },
      [](std::string_view stored) -> std::expected<SecretBytes, std::string> {
        if (!stored.starts_with("sealed:")) return SecretBytes(stored);
        auto bytes = hex::decode(stored.substr(7));
        if (!bytes) return std::unexpected("not sealed here");
        return SecretBytes(std::span<const uint8_t>(*bytes));
      },
      [](std::string_view stored) { return stored.starts_with("sealed:"); }};
}

inline std::span<const uint8_t> bytes_of_text(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string made = (std::filesystem::temp_directory_path() / "vz-vault-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    home = made;
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home); }

  // This home's data folder, as start-up finds it.
  files::DataFolder folder() const { return files::DataFolder::under(home); }
  std::filesystem::path base() const { return folder().path(); }
  // The program's own protection, made for this home's data folder as start-up makes it.
  Protection real_protection() const { return user_protection(protect::DataProtection(folder())); }
  std::filesystem::path registry_file() const { return base() / "wallets.json"; }
  std::string registry_text() const { return files::read_regular_file(registry_file(), size_t{1} << 32).value_or("<missing>"); }
  void write_registry_text(std::string_view text) {
    std::filesystem::create_directories(base());
    ASSERT_TRUE(vz::testing::write_file(registry_file(), text).has_value());
  }

  // A state loaded as start-up loads it, on the test's clock.
  WalletState load() {
    WalletState state = load_wallet_state(folder(), fake_protection());
    state.now = [this] { return clock; };
    return state;
  }

  // Adds a wallet with a keystore of the given secret (the last byte set to `n`) under `password`.
  WalletMeta add_wallet(WalletState& state, uint8_t n, std::string_view password) {
    std::vector<uint8_t> secret(32, 0x11);
    secret[31] = n;
    WalletMeta meta{"wallet-" + std::to_string(n), "Wallet " + std::to_string(n),
                    address_of_secret(secret).value(), "privkey", "2025-01-02T03:04:05+00:00"};
    EXPECT_TRUE(write_keystore(keystore_path(folder(), meta.id).value(), secret, bytes_of_text(password)).has_value());
    state.registry.wallets.push_back(meta);
    if (!state.registry.active_id) state.registry.active_id = meta.id;
    EXPECT_TRUE(save_registry(state).has_value());
    return meta;
  }

  std::filesystem::path home;
  std::chrono::steady_clock::time_point clock{std::chrono::hours(1000)};
};

}  // namespace vz::wallet::testing
