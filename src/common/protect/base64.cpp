/*
 * Converts between bytes and libsodium's original base64 variant with padding. Decoding goes into
 * a buffer sized by the caller's limit, and only the decoded length is kept.
 */
#include "common/protect/base64.hpp"

#include <sodium.h>

namespace vz::protect {

std::string to_base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<SecretBytes> from_base64(std::string_view text, std::size_t max_bytes) {
  SecretBytes out(max_bytes);
  std::size_t len = 0;
  // Fails when the text decodes to more than `max_bytes` or holds a character outside the
  // alphabet, since no characters are ignored.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Copies out only the decoded bytes.
  SecretBytes exact(std::span<const std::uint8_t>(out.data(), len));
  return exact;
}

}  // namespace vz::protect
