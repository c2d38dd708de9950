#include "common/text.hpp"
#include "common/text_case.hpp"

#include <gtest/gtest.h>

using namespace vz::text;

TEST(Text, TrimUsesUnicodeWhiteSpace) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u00A0x\u3000", "x"},               // no-break space, ideographic space
      {"\u2000\u200Ax\u2028\u2029\u202F\u205F", "x"},
      {"\u0085x\u1680", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not White_Space
      {"\uFEFFx", "\uFEFFx"},              // neither is the byte-order mark
      {"\x1Cx", "\x1Cx"},                  // isspace() would not agree on these
      {"\xFF x \xFF", "\xFF x \xFF"},      // invalid bytes stop trimming
      {" \xC2", "\xC2"},                   // a truncated sequence at the end stays
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  EXPECT_TRUE(is_blank(" \u3000\t"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Text, LossyUtf8ReplacesMaximalSubparts) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\uFFFD" "b"},
      {"\xE2\x82", "\uFFFD"},                  // truncated three-byte sequence: one replacement
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},  // four-byte sequence kept
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate: each byte replaced
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82" "x", "\uFFFDx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.in)));
  }
  EXPECT_FALSE(is_valid_utf8("\xC3"));
}

TEST(Text, FirstUtf8FaultNamesItsPlaceAndLength) {
  struct Case { std::string in; std::optional<Utf8Fault> fault; };
  const Case cases[] = {
      {"", std::nullopt},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", std::nullopt},
      {"ab\xFF", Utf8Fault{2, 1}},                // never a lead byte
      {"a\xC0\xAF", Utf8Fault{1, 1}},             // overlong lead
      {"a\xE0\x80\x80", Utf8Fault{1, 1}},         // second byte below the lead's range
      {"a\xED\xA0\x80", Utf8Fault{1, 1}},         // surrogate
      {"a\xE2\x82x", Utf8Fault{1, 2}},            // third byte no continuation
      {"a\xF0\x9F\x8Ex", Utf8Fault{1, 3}},        // fourth byte no continuation
      {"a\xF4\x90\x80\x80", Utf8Fault{1, 1}},     // above U+10FFFF
      {"ok\xE2\x82", Utf8Fault{2, 0}},            // ends inside a sequence
      {"\xF0\x9F\x8E", Utf8Fault{0, 0}},
      {"\xC3", Utf8Fault{0, 0}},
      {"\xE2x\xE2\x82", Utf8Fault{0, 1}},         // the first fault counts, not the last
  };
  for (const auto& c : cases) {
    const std::optional<Utf8Fault> seen = first_utf8_fault(c.in);
    EXPECT_EQ(seen, c.fault) << testing::PrintToString(c.in) << " gave "
                             << (seen ? std::to_string(seen->index) + "/" + std::to_string(seen->length) : "none");
  }
}

TEST(Text, LowerCasing) {
  EXPECT_EQ(ascii_lower("ÄbC.MP3"), "Äbc.mp3");
  EXPECT_EQ(unicode_lower("ÄBC"), "äbc");
  EXPECT_EQ(unicode_lower("ΣΟΦΙΑ"), "σοφια");
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");  // multi-character mapping
  EXPECT_EQ(unicode_lower("A\xFF"), "a\uFFFD");
}
