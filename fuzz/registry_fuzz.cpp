// The wallet registry reader on arbitrary text. Whatever it accepts must come back from its own
// writer as a text it accepts again, and that second reading must write the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "wallet/vault/registry.hpp"

namespace {

std::optional<std::string> stored_key(const vz::wallet::Registry& registry) {
  if (!registry.explorer_api_key) return std::nullopt;
  return std::string(registry.explorer_api_key->view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto first = vz::wallet::read_registry(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first) {
    if (first.error().empty()) std::abort();
    return 0;
  }
  const std::string written = vz::wallet::write_registry(*first, stored_key(*first));
  const auto second = vz::wallet::read_registry(written);
  if (!second || vz::wallet::write_registry(*second, stored_key(*second)) != written) std::abort();
  return 0;
}
