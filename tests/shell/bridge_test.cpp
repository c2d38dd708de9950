#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "common/runtime.hpp"
#include "shell/reply.hpp"

namespace vz::shell {
namespace {

TEST(Bridge, ParsesCalls) {
  auto call = parse_call(R"({"name":"cmd_play_file","args":{"path":"/a b.mp3","extra":1}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "cmd_play_file");
  EXPECT_EQ(call->args, Json::parse(R"({"path":"/a b.mp3","extra":1})"));

  for (const char* text : {R"({"name":"cmd_app_info"})", R"({"name":"cmd_app_info","args":null})"}) {
    auto empty = parse_call(text);
    ASSERT_TRUE(empty) << text;
    EXPECT_TRUE(empty->args.is_object() && empty->args.empty()) << text;
  }
}

TEST(Bridge, RefusesMalformedCalls) {
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"name":5})"})
    EXPECT_EQ(parse_call(text).error(), "malformed bridge message") << text;
  EXPECT_EQ(parse_call(R"({"name":"cmd_x","args":[1]})").error(),
            "invalid args for command `cmd_x`: arguments must be a JSON object");
}

TEST(Bridge, EnvelopesKeepTheRawValue) {
  EXPECT_EQ(envelope(true, Json::parse(R"({"b":1,"a":[1.5,null]})")), R"({"ok":true,"value":{"b":1,"a":[1.5,null]}})");
  EXPECT_EQ(envelope(true, nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope(false, "CANCELLED"), R"({"ok":false,"error":"CANCELLED"})");
  EXPECT_EQ(envelope(true, std::string("bad \xff")), "{\"ok\":true,\"value\":\"bad \xEF\xBF\xBD\"}");
}

TEST(Bridge, NamesAndTexts) {
  EXPECT_TRUE(is_shell_operation(kOpListen));
  EXPECT_FALSE(is_shell_operation("cmd_app_info"));
  EXPECT_FALSE(is_shell_operation("Shell:event|listen"));
  EXPECT_EQ(not_found_text("cmd_nope"), "Command cmd_nope not found");
  EXPECT_EQ(not_allowed_text("shell:window|set_title"), "Command shell:window|set_title not allowed by ACL");
  // The event name is a JSON string literal: quotes and line separators cannot break out.
  EXPECT_EQ(emit_script("a\"b\u2028", nullptr),
            "window.__vevozodid&&window.__vevozodid.__emit(\"a\\\"b\u2028\",null);");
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
