#include "wallet/vault/protection.hpp"

#include "wallet/vault/state.hpp"

namespace vz::wallet {

// The explorer key at rest: sealed under the per-user key, kept where the rest of the program's
// per-user data is.
Protection user_protection(protect::DataProtection protection) {
  return Protection{
      [protection](std::string_view clear) -> std::expected<std::string, std::string> {
        if (auto dir = wallet_base_dir(protection.folder()); !dir) return std::unexpected(dir.error());
        return protection.seal(clear);
      },
      [protection](std::string_view stored) -> std::expected<SecretBytes, std::string> {
        if (auto dir = wallet_base_dir(protection.folder()); !dir) return std::unexpected(dir.error());
        return protection.open(stored);
      },
      [](std::string_view stored) { return protect::is_sealed(stored); }};
}

}  // namespace vz::wallet
