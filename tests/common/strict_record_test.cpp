/*
 * Tests the strict reader. Each record type gets a Fields description (a name, a tuple of field or
 * defaulted entries, and optionally a wording and fewest_positions) or goes through
 * VZ_STRICT_RECORD. read_text turns JSON text into the record or an error string. The cases fix
 * which texts fail, how defaulted fields fill in, the exact wording of plain and tagged failures,
 * and that vz::Json writes a described record back in its field order.
 */
#include "common/strict_record.hpp"

#include <gtest/gtest.h>

#include "common/record.hpp"

namespace {

// Covers the four value kinds of the first table: a required string, a nullable optional string, a
// signed 64-bit integer and a double.
struct Item {
  std::string name;
  std::optional<std::string> note;
  std::int64_t count = 0;
  double seconds = 0;
};

// Puts Item inside a vector, so the tests can show that one bad element fails the whole Box.
struct Box {
  std::vector<Item> items;
  std::optional<bool> open;
};

// A file's record: members may be missing, an array may be short, failures are told by field.
struct Settings {
  // These initializers are what defaulted fields keep when absent: reading {} gives "amoy|5|-|0".
  std::string network = "amoy";
  std::uint64_t minutes = 5;
  // Read from a JSON string (the "k" case), yet written back as null by the description in the
  // last test.
  std::optional<vz::SecretBytes> key;
  std::vector<Item> items;
};

// Both fields are required and tagged, so the tests can show a missing field is reported ahead of
// a wrong type.
struct Entry {
  std::string name;
  std::vector<std::string> tags;
};

// Described through the macro, not a Fields specialization; an empty expires is written as null.
struct Pair {
  std::string code;
  std::optional<std::int64_t> expires;
};

// What was read, in one line, or "fail".
std::string shown(const std::expected<Item, std::string>& item) {
  // Any failure prints "fail" whatever its reason, and an absent note prints "-". With {"name":""}
  // the line starts with an empty column, as in "|-|-4|2.000000".
  if (!item) return "fail";
  return item->name + "|" + item->note.value_or("-") + "|" + std::to_string(item->count) + "|" +
         std::to_string(item->seconds);
}

}  // namespace

// No wording member is given, so Item's errors take the plain form "struct Item: field `name`:
// expected a string".
template <>
struct vz::strict::Fields<Item> {
  static constexpr std::string_view name = "Item";
  // The tuple order is also the position order of the array form: ["a",null,7,8.25] fills name,
  // note, count, seconds.
  static constexpr auto list = std::tuple{field<&Item::name>("name"), field<&Item::note>("note"),
                                          field<&Item::count>("count"), field<&Item::seconds>("seconds")};
};
template <>
struct vz::strict::Fields<Box> {
  static constexpr std::string_view name = "Box";
  static constexpr auto list = std::tuple{field<&Box::items>("items"), field<&Box::open>("open")};
};

template <>
struct vz::strict::Fields<Settings> {
  static constexpr std::string_view name = "Settings";
  // Tagged wording reports "struct Settings.field: ..." and "missing field `x` in struct
  // Settings".
  static constexpr Wording wording = Wording::tagged;
  // Arrays of 1 to 4 elements are accepted and the missing tail keeps its defaults. [] still
  // fails, and its message counts 4 elements.
  static constexpr std::size_t fewest_positions = 1;
  // The defaulted entries may be absent. key is a plain field, yet {} still reads because it is
  // optional.
  static constexpr auto list = std::tuple{defaulted<&Settings::network>("network"), defaulted<&Settings::minutes>("minutes"),
                                          field<&Settings::key>("key"), defaulted<&Settings::items>("items")};
};
template <>
struct vz::strict::Fields<Entry> {
  static constexpr std::string_view name = "Entry";
  static constexpr Wording wording = Wording::tagged;
  static constexpr auto list = std::tuple{field<&Entry::name>("name"), field<&Entry::tags>("tags")};
};
// Lists code then expires, which is the order the writer emits them in.
VZ_STRICT_RECORD(, Pair, code, expires)

TEST(StrictRecord, ReadsByTheRules) {
  // Each case pairs an input text with the line that shown() prints for it.
  struct Case { std::string text, read; };
  const Case cases[] = {
      {R"({"name":"a","note":"n","count":3,"seconds":1.5})", "a|n|3|1.500000"},
      {R"({"seconds":2,"count":-4,"name":""})", "|-|-4|2.000000"},                 // any order, optional absent
      {R"({"name":"a","note":null,"count":0,"seconds":0})", "a|-|0|0.000000"},     // optional null
      {R"({"name":"a","Name":1,"x":{"deep":[1,{}]},"x":2,"count":1,"seconds":1})", "a|-|1|1.000000"},  // unknown, repeated
      {R"(["a",null,7,8.25])", "a|-|7|8.250000"},                                  // by position
      {"{\"name\":\"a\",\"count\":1,\"seconds\":1} \n\t\r", "a|-|1|1.000000"},     // trailing white space
      {R"({"name":"a","count":9223372036854775807,"seconds":18446744073709551615})", "a|-|9223372036854775807|18446744073709551616.000000"},
      {R"({"name":"a","name":"b","count":1,"seconds":1})", "fail"},                // a field twice
      {R"({"name":"a","note":"x","note":null,"count":1,"seconds":1})", "fail"},    // an optional field twice
      {R"({"count":1,"seconds":1})", "fail"},                                      // required missing
      {R"({"name":null,"count":1,"seconds":1})", "fail"},                          // null for a text
      {R"({"name":5,"count":1,"seconds":1})", "fail"},
      {R"({"name":"a","count":1.0,"seconds":1})", "fail"},                         // a fraction for an integer
      {R"({"name":"a","count":9223372036854775808,"seconds":1})", "fail"},         // past 64 bits signed
      {R"({"name":"a","count":"1","seconds":1})", "fail"},
      {R"({"name":"a","count":1,"seconds":"1"})", "fail"},
      {R"(["a",null,7])", "fail"},                                                 // array too short
      {R"(["a",null,7,8,9])", "fail"},
      {R"({"name":"a","count":1,"seconds":1} x)", "fail"},                         // text after the value
      {R"({"name":"a","count":1,"seconds":1}{})", "fail"},
      {"\xEF\xBB\xBF{\"name\":\"a\",\"count\":1,\"seconds\":1}", "fail"},         // byte-order mark
      {R"({"name":"a\xff","count":1,"seconds":1})", "fail"},                        // invalid UTF-8
      {R"("a")", "fail"},
      {"", "fail"},
  };
  // Each text is streamed on failure, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(shown(vz::strict::read_text<Item>(c.text)), c.read) << c.text;
}

TEST(StrictRecord, NestedRecordsFailAsAWhole) {
  // Elements in one list may mix the array and the object form.
  auto box = vz::strict::read_text<Box>(R"({"items":[["a",null,1,1],{"name":"b","count":2,"seconds":2}],"open":true})");
  ASSERT_TRUE(box) << box.error();
  ASSERT_EQ(box->items.size(), 2u);
  EXPECT_EQ(box->items[1].name, "b");
  EXPECT_EQ(box->open, true);

  // One bad element fails the whole list; the reason names the record and field.
  auto bad = vz::strict::read_text<Box>(R"({"items":[["a",null,1,1],{"name":"b","seconds":2}]})");
  ASSERT_FALSE(bad);
  // Matched with find, because the reason may sit inside wording added by the outer record.
  EXPECT_NE(bad.error().find("struct Item: missing field `count`"), std::string::npos) << bad.error();

  // Depth is bounded, so a hostile reply cannot exhaust the stack.
  const std::string deep = "{\"items\":[],\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(vz::strict::read_text<Box>(deep));
}

TEST(StrictRecord, DefaultsUnsignedAndTaggedFailures) {
  struct Case { std::string text, read; };
  const Case cases[] = {
      {R"({})", "amoy|5|-|0"},
      {R"({"minutes":0,"key":"k","x":1,"x":2})", "amoy|0|k|0"},
      {R"(["polygon"])", "polygon|5|-|0"},                                           // short array: the rest default
      {R"(["polygon",18446744073709551615,null,[]])", "polygon|18446744073709551615|-|0"},
      {R"({"items":[{"name":"a","count":1,"seconds":1}]})", "amoy|5|-|1"},
      {R"({"network":null})", "struct Settings.network: invalid type, expected a string"},  // defaulted, not nullable
      {R"({"minutes":-1})", "struct Settings.minutes: invalid type, expected an unsigned 64-bit integer"},
      {R"({"minutes":5.0})", "struct Settings.minutes: invalid type, expected an unsigned 64-bit integer"},
      {R"({"minutes":18446744073709551616})", "struct Settings.minutes: invalid type, expected an unsigned 64-bit integer"},
      {R"({"items":{}})", "struct Settings.items: invalid type, expected a sequence"},
      {R"({"network":"a","network":"b"})", "duplicate field `network` in struct Settings"},
      {R"([])", "invalid length 0, expected struct Settings with 4 elements"},
      {R"(["a",1,null,[],5])", "invalid length 5, expected struct Settings with 4 elements"},
      {R"("a")", "invalid type, expected struct Settings"},
      // A nested record's own wording, under the field's key.
      {R"({"items":[{"name":"a"}]})", "items: struct Item: missing field `count`"},
  };
  for (const auto& c : cases) {
    auto settings = vz::strict::read_text<Settings>(c.text);
    // Prints network|minutes|key|item count when the read succeeds, and the error text when it
    // fails.
    const std::string read = settings ? settings->network + "|" + std::to_string(settings->minutes) + "|" +
                                            std::string(settings->key ? settings->key->view() : "-") + "|" +
                                            std::to_string(settings->items.size())
                                      : settings.error();
    EXPECT_EQ(read, c.read) << c.text;
  }
  // With unique keys any key given twice in any object fails, known or not.
  EXPECT_EQ(vz::strict::read_text<Settings>(R"({"x":{"y":1,"y":2}})", vz::strict::Keys::unique).error(),
            "duplicate field");
  // Under Keys::unique the same key may appear once in each of two separate objects; the check is
  // per object.
  EXPECT_TRUE(vz::strict::read_text<Settings>(R"({"x":{"y":1},"z":{"y":2}})", vz::strict::Keys::unique));
}

TEST(StrictRecord, TaggedWordingLooksForEveryFieldBeforeReadingAny) {
  // The tagged reader checks that every field is present before reading any value. So the absent
  // tags is reported, not the number in name.
  EXPECT_EQ(vz::strict::read_text<Entry>(R"({"name":5})").error(), "missing field `tags` in struct Entry");
  EXPECT_EQ(vz::strict::read_text<Entry>(R"({"name":5,"tags":[]})").error(),
            "struct Entry.name: invalid type, expected a string");
  // The array form gives the same tagged message as the object form.
  EXPECT_EQ(vz::strict::read_text<Entry>(R"([5,[]])").error(), "struct Entry.name: invalid type, expected a string");
  // The plain wording reads in order instead.
  EXPECT_EQ(vz::strict::read_text<Item>(R"({"name":5})").error(), "struct Item: field `name`: expected a string");
}

TEST(StrictRecord, TheDescriptionWritesTheRecordInItsOrder) {
  // The quote inside the string is written back escaped.
  EXPECT_EQ(vz::to_compact(vz::Json(Pair{"c\"", 7})), R"({"code":"c\"","expires":7})");
  EXPECT_EQ(vz::to_compact(vz::Json(std::vector<Pair>{{"a", std::nullopt}})), R"([{"code":"a","expires":null}])");
  // A secret is never written by the description: its writer stores it in its own form.
  Settings settings;
  settings.key = vz::SecretBytes(std::string_view("clear"));
  // The key was set, yet it comes out as null.
  EXPECT_EQ(vz::to_compact(vz::Json(settings)), R"({"network":"amoy","minutes":5,"key":null,"items":[]})");
  // Round trip: the written text reads back through read_text as the same Pair.
  auto back = vz::strict::read_text<Pair>(vz::to_compact(vz::Json(Pair{"x", 1})));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->expires, 1);
}
