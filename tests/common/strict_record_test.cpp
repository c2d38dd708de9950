#include "common/strict_record.hpp"

#include <gtest/gtest.h>

namespace {

struct Item {
  std::string name;
  std::optional<std::string> note;
  std::int64_t count = 0;
  double seconds = 0;
};

struct Box {
  std::vector<Item> items;
  std::optional<bool> open;
};

// What was read, in one line, or "fail".
std::string shown(const std::expected<Item, std::string>& item) {
  if (!item) return "fail";
  return item->name + "|" + item->note.value_or("-") + "|" + std::to_string(item->count) + "|" +
         std::to_string(item->seconds);
}

}  // namespace

template <>
struct vz::strict::Fields<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto list = std::tuple{field<&Item::name>("name"), field<&Item::note>("note"),
                                          field<&Item::count>("count"), field<&Item::seconds>("seconds")};
};
template <>
struct vz::strict::Fields<Box> {
  static constexpr std::string_view name = "Box";
  static constexpr auto list = std::tuple{field<&Box::items>("items"), field<&Box::open>("open")};
};

TEST(StrictRecord, ReadsByTheRules) {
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
  for (const auto& c : cases) EXPECT_EQ(shown(vz::strict::read_text<Item>(c.text)), c.read) << c.text;
}

TEST(StrictRecord, NestedRecordsFailAsAWhole) {
  auto box = vz::strict::read_text<Box>(R"({"items":[["a",null,1,1],{"name":"b","count":2,"seconds":2}],"open":true})");
  ASSERT_TRUE(box) << box.error();
  ASSERT_EQ(box->items.size(), 2u);
  EXPECT_EQ(box->items[1].name, "b");
  EXPECT_EQ(box->open, true);

  // One bad element fails the whole list; the reason names the record and field.
  auto bad = vz::strict::read_text<Box>(R"({"items":[["a",null,1,1],{"name":"b","seconds":2}]})");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("struct Item: missing field `count`"), std::string::npos) << bad.error();

  // Depth is bounded, so a hostile reply cannot exhaust the stack.
  const std::string deep = "{\"items\":[],\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(vz::strict::read_text<Box>(deep));
}
