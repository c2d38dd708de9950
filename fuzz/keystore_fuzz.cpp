// The keystore reader on arbitrary text, opened with the seeds' password. A text that opens must
// hold exactly one 32-byte key; a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "wallet/crypto/keystore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint8_t kPassword[] = {'t', 'e', 's', 't', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
  const auto secret =
      vz::wallet::open_keystore(std::string_view(reinterpret_cast<const char*>(data), size), std::span(kPassword));
  if (secret ? secret->size() != 32 : secret.error().empty()) std::abort();
  return 0;
}
