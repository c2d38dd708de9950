#include "wallet/protection.hpp"

namespace vz::wallet {

// Until the per-user data protection is linked in, nothing is sealed, so nothing is ever written
// in clear: setting a key fails and only keys stored in clear by older files are read.
Protection user_protection() {
  return Protection{
      [](std::string_view) -> std::expected<std::string, std::string> {
        return std::unexpected("per-user data protection unavailable");
      },
      [](std::string_view stored) -> std::expected<SecretBytes, std::string> {
        if (stored.starts_with("vzp1:")) return std::unexpected("per-user data protection unavailable");
        return SecretBytes(stored);
      }};
}

}  // namespace vz::wallet
