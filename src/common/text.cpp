/*
 * Implements the header's UTF-8 helpers around one validator, sequence_length, which decides
 * whether a well-formed sequence starts at a given byte and how long it or its invalid prefix is.
 * Decoding, trimming, fault finding and lossy repair all step through bytes with it, so they agree
 * on where each invalid run starts and ends. Trimming decodes code points from both ends and tests
 * them with is_white_space. Lossy repair copies valid runs and replaces each maximal invalid
 * prefix with U+FFFD. Encoding and ASCII lower-casing work with byte arithmetic alone.
 */
#include "common/text.hpp"

namespace vz::text {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The default branch covers the eleven code points U+2000 to U+200A with one range check.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Length of the valid sequence starting at s[i], or 0 with `bad` set to the length of the
// maximal invalid prefix (at least 1), following the WHATWG / Unicode "maximal subpart" rule;
// `truncated` tells that the prefix was cut short by the end of `s` rather than by a wrong byte.
size_t sequence_length(std::string_view s, size_t i, size_t& bad, bool* truncated = nullptr) {
  // Bytes are read as unsigned so the range tests below hold whatever the signedness of char; b(0)
  // reads s[i] unchecked, so i must be below s.size().
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  // lo and hi bound only the second byte: lead bytes E0, ED, F0 and F4 narrow it to shut out
  // overlong forms, surrogates and values past U+10FFFF. Lead bytes 80 to C1 and F5 to FF reach
  // the final return with bad = 1. Example: "E0 80" fails at 80 < A0, so only E0 is the invalid
  // prefix.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 2;
  else if (c == 0xE0) { need = 3; lo = 0xA0; }
  else if (c == 0xED) { need = 3; hi = 0x9F; }
  else if (c >= 0xE1 && c <= 0xEF) need = 3;
  else if (c == 0xF0) { need = 4; lo = 0x90; }
  else if (c == 0xF4) { need = 4; hi = 0x8F; }
  else if (c >= 0xF1 && c <= 0xF3) need = 4;
  else return 0;
  for (size_t k = 1; k < need; ++k) {
    // Running out of input makes the k bytes seen so far the invalid prefix: "E2 82" at the end
    // gives bad 2 with truncated set.
    if (i + k >= s.size()) {
      bad = k;
      if (truncated) *truncated = true;
      return 0;
    }
    const unsigned char x = b(k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // The wrong byte is not part of the prefix, so it starts the next attempt: "E2 41" gives bad 1
    // and 'A' decodes next.
    if (x < l || x > h) { bad = k; return 0; }
  }
  return need;
}

}  // namespace

char32_t decode_utf8(std::string_view s, size_t& i) {
  size_t bad;
  const size_t n = sequence_length(s, i, bad);
  // bad is at least 1, so a caller looping on decode_utf8 always advances.
  if (n == 0) { i += bad; return 0xFFFD; }
  const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  char32_t cp;
  switch (n) {
    case 1: cp = b(0); break;
    // Example: "C3 A9" gives (0x03 << 6) | 0x29 = U+00E9.
    case 2: cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default: cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  i += n;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t i = begin, bad;
    // An invalid sequence ends the leading scan, so such bytes stay in the result.
    if (sequence_length(s, i, bad) == 0) break;
    const char32_t cp = decode_utf8(s, i);
    if (!is_white_space(cp)) break;
    begin = i;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point (at most 4 bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t i = start, bad;
    // The stepped-back start must hold one valid sequence ending exactly at end; a stray
    // continuation byte or a cut sequence stops trimming. Example: a trailing "E3 80 80" steps
    // back to E3, decodes U+3000 and end moves back three bytes.
    if (sequence_length(s, i, bad) != end - start) break;
    if (!is_white_space(decode_utf8(s, i))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) {
  size_t i = 0, bad;
  while (i < bytes.size()) {
    bool truncated = false;
    const size_t n = sequence_length(bytes, i, bad, &truncated);
    // A truncated tail is reported with length 0, apart from bytes that are wrong.
    if (n == 0) return Utf8Fault{i, truncated ? 0 : bad};
    i += n;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_utf8_fault(bytes); }

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0, bad;
  while (i < bytes.size()) {
    const size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      // One U+FFFD per maximal invalid prefix: "F0 9F 41" yields one replacement for F0 9F, then
      // 'A'.
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Only A to Z change; bytes of 0x80 and above stay, so valid UTF-8 stays valid.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace vz::text
