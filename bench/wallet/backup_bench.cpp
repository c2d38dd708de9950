// Reading and writing a backup of 5 wallets against Argon2id alone with the same parameters (raw
// libsodium): the key derivation should be nearly all of the cost (goal: ratio below 1.1). And a
// receive code of an address against qrcodegen's own text encoder, which neither optimises
// segments nor draws markup.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <qrcodegen/qrcodegen.hpp>
#include <string>
#include <vector>

#include "wallet/backup/backup.hpp"
#include "wallet/crypto/qr.hpp"

namespace {

using namespace vz;
using namespace vz::wallet;

const std::string kPassword = "bench-password";
std::span<const uint8_t> bytes_of_text(std::string_view t) { return {reinterpret_cast<const uint8_t*>(t.data()), t.size()}; }

std::vector<BackupWallet> five_wallets() {
  std::vector<BackupWallet> wallets;
  for (int i = 0; i < 5; ++i)
    wallets.push_back({"Wallet " + std::to_string(i + 1), "mnemonic", SecretBytes(std::string(63, '0') + std::to_string(i + 1))});
  return wallets;
}

void BM_Argon2idAlone(benchmark::State& bench) {
  std::array<uint8_t, 16> salt{};
  std::array<uint8_t, 32> key;
  for (auto _ : bench)
    if (crypto_pwhash(key.data(), key.size(), kPassword.data(), kPassword.size(), salt.data(), 2, size_t{19456} * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
      bench.SkipWithError("argon2id failed");
}
BENCHMARK(BM_Argon2idAlone)->Unit(benchmark::kMillisecond);

void BM_WriteBackup(benchmark::State& bench) {
  const auto wallets = five_wallets();
  for (auto _ : bench) benchmark::DoNotOptimize(write_backup(wallets, bytes_of_text(kPassword), "2025-01-02T03:04:05+00:00"));
}
BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond);

void BM_ReadBackup(benchmark::State& bench) {
  const auto file = write_backup(five_wallets(), bytes_of_text(kPassword), "2025-01-02T03:04:05+00:00").value();
  for (auto _ : bench)
    if (!read_backup(file, bytes_of_text(kPassword))) bench.SkipWithError("read failed");
}
BENCHMARK(BM_ReadBackup)->Unit(benchmark::kMillisecond);

const std::string kAddress = "0x52908400098527886E0F7030069857D2E4169EE7";

void BM_QrTextEncoderAlone(benchmark::State& bench) {
  for (auto _ : bench)
    benchmark::DoNotOptimize(qrcodegen::QrCode::encodeText(kAddress.c_str(), qrcodegen::QrCode::Ecc::MEDIUM));
}
BENCHMARK(BM_QrTextEncoderAlone)->Unit(benchmark::kMicrosecond);

void BM_QrSvg(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(qr_svg(kAddress));
}
BENCHMARK(BM_QrSvg)->Unit(benchmark::kMicrosecond);

}  // namespace
