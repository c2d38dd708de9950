#include "shell/bridge.hpp"
#include "shell/bridge_scripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../common/bounded.hpp"

#include "common/runtime.hpp"
#include "shell/reply.hpp"

namespace vz::shell {
namespace {

TEST(Bridge, ParsesCalls) {
  auto call = parse_call(R"({"name":"cmd_play_file","args":{"path":"/a b.mp3","extra":1}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "cmd_play_file");
  EXPECT_EQ(*call->args, Json::parse(R"({"path":"/a b.mp3","extra":1})"));

  for (const char* text : {R"({"name":"cmd_app_info"})", R"({"name":"cmd_app_info","args":null})"}) {
    auto empty = parse_call(text);
    ASSERT_TRUE(empty) << text;
    EXPECT_TRUE(empty->args->is_object() && empty->args->empty()) << text;
    EXPECT_FALSE(empty->id) << text;
  }
  // The page's number for the call, when it is one.
  EXPECT_EQ(parse_call(R"({"id":7,"name":"cmd_app_info"})")->id, 7u);
  for (const char* text : {R"({"id":-1,"name":"x"})", R"({"id":"7","name":"x"})", R"({"id":1.5,"name":"x"})"})
    EXPECT_FALSE(parse_call(text)->id) << text;
}

TEST(Bridge, RefusesMalformedCalls) {
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"name":5})"})
    EXPECT_EQ(parse_call(text).error().text, "malformed bridge message") << text;
  EXPECT_EQ(parse_call(R"({"name":"cmd_x","args":[1]})").error().text,
            "invalid args for command `cmd_x`: arguments must be a JSON object");
}

// {"name":"cmd_app_info","args":{"k0":0,"k1":0,...}} with `members` distinct keys.
std::string call_with_members(std::size_t members) {
  std::string text = R"({"name":"cmd_app_info","args":{)";
  for (std::size_t i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}}";
}

// A message is read in time proportional to its length and refused, with a text that says why,
// past a bound of size or of values; an unkeyed message costs no more to refuse. (Members used to
// be looked up one by one: 200 000 of them took half a minute.)
TEST(Bridge, MessagesAreBoundedAndReadInLinearTime) {
  const std::size_t most_members = kMaxMessageValues - 3;  // the message, "args" and "name" count too
  struct Case {
    std::string text;
    std::string refusal;  // "": read
  };
  auto cases = std::make_shared<std::vector<Case>>(std::vector<Case>{
      {call_with_members(most_members), ""},
      {call_with_members(most_members + 1), too_many_values_text()},
      {call_with_members(200'000), too_many_values_text()},
      {R"({"name":"cmd_app_info","args":{"a":")" + std::string(kMaxMessageBytes - 40, 'x') + "\"}}", ""},
      {R"({"name":"cmd_app_info","args":{"a":")" + std::string(kMaxMessageBytes, 'x') + "\"}}", too_large_text()},
      {R"({"name":"cmd_app_info","args":{"a":)" + std::string(kMaxMessageValues, '[') +
           std::string(kMaxMessageValues, ']') + "}}",
       too_many_values_text()},
  });
  auto answers = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(vz::testing::ends_within(std::chrono::seconds(30), [cases, answers] {
    for (const Case& c : *cases) {
      const auto call = parse_call(c.text);
      answers->push_back(call ? "" : call.error().text);
      answers->push_back(refusal_text(c.text));
      answers->push_back(refusal_text(std::string(kPageKeyLength, 'f') + c.text));
    }
  })) << "the messages were still being read after 30 s";
  ASSERT_EQ(answers->size(), cases->size() * 3);
  for (std::size_t i = 0; i < cases->size(); ++i) {
    const Case& c = (*cases)[i];
    const std::string named = c.refusal.empty() ? "Command cmd_app_info not allowed by ACL" : c.refusal;
    EXPECT_EQ((*answers)[3 * i], c.refusal) << i;
    EXPECT_EQ((*answers)[3 * i + 1], named) << i;
    EXPECT_EQ((*answers)[3 * i + 2], named) << i;
  }
  const auto read = parse_call(call_with_members(most_members));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->args->size(), most_members);
  EXPECT_EQ(read->args->begin().key(), "k0");
  EXPECT_EQ((*read->args)["k99996"], 0);
  // A repeated key still keeps its first place and takes the later value.
  EXPECT_EQ(to_compact(*parse_call(R"({"name":"x","args":{"a":1,"b":2,"a":3}})")->args), R"({"a":3,"b":2})");
}

TEST(Bridge, EnvelopesKeepTheRawValue) {
  EXPECT_EQ(envelope(true, Json::parse(R"({"b":1,"a":[1.5,null]})")).view(), R"({"ok":true,"value":{"b":1,"a":[1.5,null]}})");
  EXPECT_EQ(envelope(true, nullptr).view(), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope(false, "CANCELLED").view(), R"({"ok":false,"error":"CANCELLED"})");
  EXPECT_EQ(envelope(true, std::string("bad \xff")).view(), "{\"ok\":true,\"value\":\"bad \xEF\xBF\xBD\"}");
  // Longer than the first buffer: the text grows and stays whole.
  const Json words(std::vector<std::string>(300, "abandon"));
  EXPECT_EQ(envelope(true, words).view(), R"({"ok":true,"value":)" + to_compact(words) + "}");
}

// The message reader gives what Json::parse gives and refuses what it refuses.
TEST(Bridge, ReadsJsonAsTheLibraryDoes) {
  const char* texts[] = {
      R"({"name":"cmd_x","args":{"password":"p\u00e9\ud83d\ude00\n\"\\\/\b\f\r\t","n":[0,-0,1.5e3,-2,18446744073709551615,18446744073709551616,-9223372036854775809,1E-2]}})",
      R"( [ true , false , null , {} , [] , [[{"a":{}}]] , "" ] )",
      R"({"a":1,"b":2,"a":3})",  // a repeated key keeps its place and the later value
      R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"a":9,"i":10,"j":11,"b":12})",  // and past a few members
      "\"h\u00e9 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
      "0", "-0.0", "\"\"", "{\"\u0000\":\"\u0000\"}",
      // refused
      "", " ", "{", "}", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{\"a\" 1}", "{,}", "{\"a\":1,}", "[1 2]", "01", "-", "1.",
      ".5", "1e", "+1", "1e400", "tru", "nul", "truex", "[true false]", "\"a", "\"\\\"", "\"\\x\"", "\"\\u12\"",
      "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\t\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xe2\x82\"", "\"\xf4\x90\x80\x80\"", "[1]x", "{} {}", "[[[[", "]",
  };
  for (const char* text : texts) {
    const Json expected = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    const auto read = read_json(text);
    if (expected.is_discarded()) {
      EXPECT_FALSE(read) << text;
    } else {
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(*read, expected) << text;
      EXPECT_EQ(to_compact(*read), to_compact(expected)) << text;  // the same number kinds and member order
    }
  }
  // Nesting deeper than any stack would hold.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(read_json(deep));
}

TEST(Bridge, WipingEmptiesEveryStringValue) {
  WipedJson value(Json::parse(R"({"password":"a long secret password","list":["x",{"k":"phrase words here"}],"n":1})"));
  wipe_strings(*value);
  EXPECT_EQ(*value, Json::parse(R"({"password":"","list":["",{"k":""}],"n":1})"));
}

TEST(Bridge, NamesAndTexts) {
  EXPECT_TRUE(is_shell_operation(kOpListen));
  EXPECT_FALSE(is_shell_operation("cmd_app_info"));
  EXPECT_FALSE(is_shell_operation("Shell:event|listen"));
  EXPECT_EQ(not_found_text("cmd_nope"), "Command cmd_nope not found");
  EXPECT_EQ(not_allowed_text("shell:window|set_title"), "Command shell:window|set_title not allowed by ACL");
  EXPECT_EQ(no_number_text("cmd_app_info"), "invalid bridge call `cmd_app_info`: it carries no call number");
  // The event name is a JSON string literal: quotes and line separators cannot break out.
  EXPECT_EQ(emit_script("a\"b\u2028", nullptr),
            "window.__vevozodid&&window.__vevozodid.__emit(\"a\\\"b\u2028\",null);");
}

// A later answer's script names the document and the call and carries the envelope's text as one
// string literal, which gives back every byte of it.
TEST(Bridge, ALaterAnswersScriptCarriesTheTextWhole) {
  const std::string head = "window.__vevozodid&&window.__vevozodid.__answer(9007199254740991,42,";
  for (const std::string& text : {std::string(R"({"ok":true,"value":null})"), std::string("quote \" back \\ slash"),
                                 std::string("lines\n\r\t\x01\x1f end"), std::string("\u2028 \u2029 é ♪"),
                                 std::string("nul \0 inside", 13), std::string()}) {
    const WipedText script = answer_script(9007199254740991, 42, text);
    const std::string_view made = script.view();
    ASSERT_TRUE(made.starts_with(head) && made.ends_with(");")) << made;
    const std::string_view literal = made.substr(head.size(), made.size() - head.size() - 2);
    EXPECT_EQ(Json::parse(literal).get<std::string>(), text) << literal;
  }
}

// The page's key: only a document that ran the installed script (or, reloaded before the next
// script reached it, the current page's) may call; nothing a stranger sends changes the keys.
TEST(PageKeys, OnlyTheInstalledScriptsDocumentCalls) {
  PageKeys keys;
  const std::string first = keys.next();
  EXPECT_EQ(first.size(), kPageKeyLength);
  EXPECT_FALSE(keys.admits(first)) << "no document announced itself yet";
  EXPECT_FALSE(keys.admits(""));

  const std::string stranger(kPageKeyLength, '0');
  EXPECT_EQ(keys.announce(stranger), PageKeys::Announced::refused);
  EXPECT_EQ(keys.announce(""), PageKeys::Announced::refused);
  EXPECT_EQ(keys.next(), first);

  EXPECT_EQ(keys.announce(first), PageKeys::Announced::renewed);
  EXPECT_TRUE(keys.admits(first));
  const std::string second = keys.next();
  EXPECT_NE(second, first);
  EXPECT_FALSE(keys.admits(second));
  EXPECT_FALSE(keys.admits(first.substr(1)));
  EXPECT_FALSE(keys.admits(stranger));
  EXPECT_EQ(keys.announce(first), PageKeys::Announced::kept);  // a reload that still ran the old script
  EXPECT_EQ(keys.next(), second);

  EXPECT_EQ(keys.announce(second), PageKeys::Announced::renewed);  // the next document
  EXPECT_TRUE(keys.admits(second));
  EXPECT_FALSE(keys.admits(first)) << "the document before is gone";
  EXPECT_EQ(keys.announce(first), PageKeys::Announced::refused);

  // The view's document ended with its web process: nothing of it calls, and the next script's
  // key is one no document was given.
  keys.forget();
  EXPECT_FALSE(keys.admits(second));
  EXPECT_EQ(keys.document(), 0u);
  EXPECT_NE(keys.next(), second);
  EXPECT_EQ(keys.announce(second), PageKeys::Announced::refused);
}

// Every document that announces itself, a reload that ran the old script too, has a number of its
// own, which a page's script holds exactly; a refused announcement leaves it as it was.
TEST(PageKeys, EachDocumentHasItsOwnNumber) {
  PageKeys keys;
  EXPECT_EQ(keys.document(), 0u) << "no document yet";
  const std::string page = keys.next();
  std::vector<uint64_t> seen;
  const auto announce = [&](const std::string& key, PageKeys::Announced expected) {
    ASSERT_EQ(keys.announce(key), expected);
    seen.push_back(keys.document());
  };
  announce(page, PageKeys::Announced::renewed);
  announce(page, PageKeys::Announced::kept);  // a reload that still ran the old script
  announce(keys.next(), PageKeys::Announced::renewed);
  const uint64_t current = keys.document();
  EXPECT_EQ(keys.announce(std::string(kPageKeyLength, '0')), PageKeys::Announced::refused);
  EXPECT_EQ(keys.document(), current);
  for (const uint64_t number : seen) {
    EXPECT_NE(number, 0u);
    EXPECT_LT(number, uint64_t{1} << 53);
  }
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end()) << "two documents share a number";
}

TEST(Bridge, TheScriptHoldsItsKeyAndRefusalsNameTheCall) {
  const std::string script = bridge_script("0123abcd");
  EXPECT_NE(script.find("const key = \"0123abcd\";"), std::string::npos);
  const std::string call = R"({"name":"cmd_wallet_status","args":{}})";
  for (const std::string& posted : {call, std::string(kPageKeyLength, 'f') + call})
    EXPECT_EQ(refusal_text(posted), "Command cmd_wallet_status not allowed by ACL") << posted;
  for (const char* posted : {"", "x", "ffffffffffffffffffffffffffffffff"})
    EXPECT_EQ(refusal_text(posted), "malformed bridge message") << posted;
}

// A reply may answer through a channel it owns: its copies share it and the first to settle
// wins; the last copy dropped unsettled rejects.
TEST(Reply, SettlesOnceThroughWhatItOwns) {
  using Answer = std::pair<bool, Json>;
  auto answer_through = [](OneShot<Answer>::Sender sender) {
    return Reply([sender = std::move(sender)](bool ok, Json value) mutable { sender.send({ok, std::move(value)}); });
  };
  {
    auto [sender, receiver] = OneShot<Answer>::make();
    const Reply reply = answer_through(std::move(sender));
    const Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
    EXPECT_TRUE(reply.settled());
    EXPECT_EQ(receiver.wait(), Answer(true, 1));
  }
  {
    auto [sender, receiver] = OneShot<Answer>::make();
    answer_through(std::move(sender));
    EXPECT_EQ(receiver.wait(), Answer(false, "command ended without an answer"));
  }
}

}  // namespace
}  // namespace vz::shell
