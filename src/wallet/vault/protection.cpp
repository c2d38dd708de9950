#include "wallet/vault/protection.hpp"

#include "common/protect.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

// The explorer key at rest: sealed under the per-user key, kept where the rest of the program's
// per-user data is.
Protection user_protection() {
  return Protection{
      [](std::string_view clear) -> std::expected<std::string, std::string> {
        auto dir = wallet_base_dir();
        if (!dir) return std::unexpected(dir.error());
        return protect::seal(clear, *dir);
      },
      [](std::string_view stored) -> std::expected<SecretBytes, std::string> {
        auto dir = wallet_base_dir();
        if (!dir) return std::unexpected(dir.error());
        return protect::open(stored, *dir);
      },
      [](std::string_view stored) { return protect::is_sealed(stored); }};
}

}  // namespace vz::wallet
