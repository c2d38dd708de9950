#pragma once
// Receive codes: a QR symbol at error-correction level M of a text's UTF-8 bytes, drawn as SVG
// markup with one square per dark module and a quiet zone of 4 modules.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

namespace vz::wallet {

// The numeric, alphanumeric and byte segments that encode the bytes in the fewest bits under the
// character-count widths of `version` (the widths change at versions 10 and 27).
std::vector<qrcodegen::QrSegment> shortest_segments(std::string_view bytes, int version);

// The most characters any symbol at level M holds: version 40, all of them digits.
inline constexpr std::size_t kMostQrCharacters = 5596;

// The smallest symbol at level M over the three version ranges in turn, or "data too long".
std::expected<qrcodegen::QrCode, std::string> encode_qr(std::string_view text);

std::string qr_markup(const qrcodegen::QrCode& code);

std::expected<std::string, std::string> qr_svg(std::string_view text);

}  // namespace vz::wallet
