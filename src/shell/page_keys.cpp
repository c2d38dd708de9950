#include "shell/page_keys.hpp"

#include <sodium.h>

#include <array>
#include <cstring>

#include "common/random.hpp"

namespace vz::shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A document's number: random, so that no two documents of any view share one, never 0, and
// within the integers a page's script holds exactly (2^53).
uint64_t draw_document_number() {
  std::array<uint8_t, 8> bytes{};
  uint64_t number = 0;
  while (number == 0) {
    random_bytes(bytes);
    std::memcpy(&number, bytes.data(), sizeof number);
    number &= (uint64_t{1} << 53) - 1;
  }
  return number;
}

}  // namespace

PageKeys::PageKeys() : next_(random_hex(kPageKeyLength / 2)) {}

PageKeys::Announced PageKeys::announce(std::string_view key) {
  if (same_key(key, next_)) {
    page_ = next_;
    next_ = random_hex(kPageKeyLength / 2);
    document_ = draw_document_number();
    return Announced::renewed;
  }
  if (!same_key(key, page_)) return Announced::refused;
  document_ = draw_document_number();
  return Announced::kept;
}

bool PageKeys::admits(std::string_view key) const { return same_key(key, page_); }

void PageKeys::forget() {
  page_.clear();
  document_ = 0;
  next_ = random_hex(kPageKeyLength / 2);
}

}  // namespace vz::shell
