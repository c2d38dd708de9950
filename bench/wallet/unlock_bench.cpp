// Unlocking 1 and 5 wallets against ethers' Wallet.fromEncryptedJson on the same keystores
// (ethers from tests/wallet/oracle; its time is the decryption alone, reported by the script).
// Goal: at least as fast per wallet (the argument is the number of wallets).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/data_folder.hpp"
#include "wallet/crypto/keystore.hpp"
#include "wallet/vault/lock.hpp"

namespace {

using namespace vz;
using namespace vz::wallet;

const std::string kPassword = "bench-password";

std::span<const uint8_t> bytes_of_text(std::string_view t) { return {reinterpret_cast<const uint8_t*>(t.data()), t.size()}; }

// A fresh home folder holding `count` wallets, and the state loaded from it.
WalletState vault_with(int count) {
  // mkdtemp rewrites the trailing XXXXXX of the buffer in place, so the folder name is read back
  // from `dir` itself; without a folder nothing else can run, so it aborts.
  std::string dir = (std::filesystem::temp_directory_path() / "vz-unlock-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  // HOME is overwritten for the whole process, so each call to vault_with points it at its own new
  // folder.
  setenv("HOME", dir.c_str(), 1);
  const auto folder = files::DataFolder::under(dir);
  WalletState state = load_wallet_state(folder, user_protection(protect::DataProtection(folder)));
  for (int i = 1; i <= count; ++i) {
    // Wallet i's secret is 31 bytes of 0x33 and then i, so wallets 1 to 5 get distinct keys and
    // addresses.
    std::vector<uint8_t> secret(32, 0x33);
    secret[31] = static_cast<uint8_t>(i);
    const std::string id = "bench-" + std::to_string(i);
    if (!write_keystore(keystore_path(folder, id).value(), secret, bytes_of_text(kPassword))) std::abort();
    // The registry entry carries the address derived from the same secret; value() throws if that
    // derivation fails.
    state.registry.wallets.push_back({id, "b", address_of_secret(secret).value(), "privkey", "t"});
  }
  return state;
}

void BM_UnlockOurs(benchmark::State& bench) {
  WalletState state = vault_with(static_cast<int>(bench.range(0)));
  // Each iteration locks again after unlocking, so every unlock starts from a locked vault; the
  // timing includes lock_vault.
  for (auto _ : bench) {
    if (!unlock_vault(state, bytes_of_text(kPassword))) bench.SkipWithError("unlock failed");
    lock_vault(state);
  }
}
BENCHMARK(BM_UnlockOurs)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_UnlockEthers(benchmark::State& bench) {
  const auto oracle = std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/wallet/oracle";
  if (!std::filesystem::exists(oracle / "node_modules/ethers")) {
    bench.SkipWithError("ethers is not installed (scripts/install-deps)");
    return;
  }
  WalletState state = vault_with(static_cast<int>(bench.range(0)));
  std::string command = "node " + (oracle / "unlock_timing.mjs").string() + " " + kPassword;
  // The script gets the password, then one keystore path per registry wallet in registry order.
  for (const WalletMeta& w : state.registry.wallets) command += " " + keystore_path(state.folder, w.id).value().string();
  for (auto _ : bench) {
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 64> out{};
    // Only the script's first output line is read, at most 63 characters.
    const bool read = pipe && std::fgets(out.data(), out.size(), pipe);
    // Short-circuiting means pclose runs only on a pipe that opened; a non-zero exit or no output
    // ends the benchmark.
    if (!pipe || ::pclose(pipe) != 0 || !read) {
      bench.SkipWithError("ethers failed");
      return;
    }
    // With UseManualTime this figure replaces the measured time; SetIterationTime takes seconds,
    // and strtod reads only the leading number.
    bench.SetIterationTime(std::strtod(out.data(), nullptr));
  }
}
// Three iterations only, since each one starts a node process.
BENCHMARK(BM_UnlockEthers)->Arg(1)->Arg(5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
