#pragma once
// Text helpers shared by every subsystem. Strings are UTF-8 unless a name says otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vz::text {

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t cp);

// Removes White_Space code points at both ends. Invalid UTF-8 is never trimmed away.
std::string_view trim(std::string_view s);
inline bool is_blank(std::string_view s) { return trim(s).empty(); }

// Replaces every maximal invalid UTF-8 subsequence with U+FFFD, as lossy decoders do.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Where bytes first stop being UTF-8: the offset of the faulty sequence and the length of its
// maximal invalid prefix, or length 0 when the bytes end inside a sequence that was sound so far.
struct Utf8Fault {
  size_t index = 0;
  size_t length = 0;
  friend bool operator==(const Utf8Fault&, const Utf8Fault&) = default;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);

std::string ascii_lower(std::string_view s);
// Full Unicode lower-casing lives in common/text_case.hpp (it needs GLib's tables).

// Decodes one code point at s[i]; on invalid input returns U+FFFD and advances by the invalid length.
char32_t decode_utf8(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);

}  // namespace vz::text
