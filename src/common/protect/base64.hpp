#pragma once
// Standard base64 (with padding), the text form of the sealed values and of the key the Secret
// Service holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::protect {

std::string to_base64(std::span<const std::uint8_t> bytes);
// The bytes of a base64 text of at most `max_bytes` bytes; nothing for anything else.
std::optional<SecretBytes> from_base64(std::string_view text, std::size_t max_bytes);

}  // namespace vz::protect
