// Writes a wallet backup file for the end-to-end suites: COUNT wallets named "W1" … with the
// secret keys 1 … COUNT, sealed under PASSWORD.
// Usage: vz_backup_fixture OUT COUNT PASSWORD
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/write_file.hpp"
#include "wallet/backup/backup.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT COUNT PASSWORD\n", argv[0]);
    return 2;
  }
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  std::vector<vz::wallet::BackupWallet> wallets;
  for (unsigned long i = 1; i <= count; ++i) {
    char key[65];
    std::snprintf(key, sizeof key, "%064lx", i);
    wallets.push_back({"W" + std::to_string(i), "privkey", vz::SecretBytes(std::string_view(key, 64))});
  }
  const std::string password = argv[3];
  const auto file = vz::wallet::write_backup(
      wallets, {reinterpret_cast<const uint8_t*>(password.data()), password.size()}, "2026-01-02T03:04:05Z");
  if (!file) {
    std::fprintf(stderr, "backup: %s\n", file.error().c_str());
    return 1;
  }
  const auto written =
      vz::testing::write_file(argv[1], std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!written) {
    std::fprintf(stderr, "write: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
