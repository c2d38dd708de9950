// The backup reader on arbitrary bytes. The first byte picks the layer: even, a whole file (the
// structure checks before any key is derived); odd, a decrypted payload (decompression within its
// bound and the body reader), which random files never reach through the trailer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "wallet/backup/backup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  constexpr std::string_view kPassword = "fuzz-password";
  const auto wallets =
      data[0] % 2 == 0
          ? vz::wallet::read_backup(rest, std::span(reinterpret_cast<const uint8_t*>(kPassword.data()), kPassword.size()))
          : vz::wallet::open_backup_payload(rest);
  if (wallets)
    for (const auto& wallet : *wallets)
      if (wallet.private_key_hex.size() > vz::wallet::kMaxBackupPlaintext) std::abort();
  return 0;
}
