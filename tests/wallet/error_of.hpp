#pragma once
// The error text of a result, or "" when it holds a value, for tables that expect either.
#include <expected>
#include <string>

namespace vz::wallet::testing {

template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

}  // namespace vz::wallet::testing
