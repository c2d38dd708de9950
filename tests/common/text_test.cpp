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

TEST(Text, LowerCasing) {
  EXPECT_EQ(ascii_lower("ÄbC.MP3"), "Äbc.mp3");
  EXPECT_EQ(unicode_lower("ÄBC"), "äbc");
  EXPECT_EQ(unicode_lower("ΣΟΦΙΑ"), "σοφια");
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");  // multi-character mapping
  EXPECT_EQ(unicode_lower("A\xFF"), "a\uFFFD");
}
