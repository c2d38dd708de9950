#pragma once
// How the vault stores the explorer key at rest: sealed by the per-user data protection, which
// the registry reaches only through this pair of functions (tests pass a double).
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "common/protect.hpp"
#include "common/secret.hpp"

namespace vz::wallet {

struct Protection {
  // The stored form of a clear value.
  std::function<std::expected<std::string, std::string>(std::string_view clear)> seal;
  // The clear value of a stored one; a value stored in clear text by an older file reads as itself.
  std::function<std::expected<SecretBytes, std::string>(std::string_view stored)> open;
  // Whether a stored value is in the protected form (else an older file's clear text); tells it
  // without the key.
  std::function<bool(std::string_view stored)> is_sealed;
};

// The program's own: the per-user data protection of the per-user data folder, made at start-up.
Protection user_protection(protect::DataProtection protection);

}  // namespace vz::wallet
