#include "shell/page_keys.hpp"

#include <sodium.h>

#include "common/random.hpp"

namespace vz::shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

PageKeys::PageKeys() : next_(random_hex(kPageKeyLength / 2)) {}

PageKeys::Announced PageKeys::announce(std::string_view key) {
  if (same_key(key, next_)) {
    page_ = next_;
    next_ = random_hex(kPageKeyLength / 2);
    return Announced::renewed;
  }
  return same_key(key, page_) ? Announced::kept : Announced::refused;
}

bool PageKeys::admits(std::string_view key) const { return same_key(key, page_); }

}  // namespace vz::shell
