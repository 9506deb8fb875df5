// tests/page_messages_test.cpp - the shapes of the page's messages and of the shell's answers.
#include "page_messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace qv::shell {
namespace page_messages_test {
namespace {

TEST(PageMessages, InvokesAreReadWithTheirArgumentsInOrder) {
  auto read = read_page_message(R"({"kind":"invoke","id":42,"cmd":"voice_say","args":{"text":"hola","lang":"es"}})");
  ASSERT_TRUE(read);
  const auto& invoke = std::get<InvokeMessage>(*read);
  EXPECT_EQ(invoke.id, 42U);
  EXPECT_EQ(invoke.cmd, "voice_say");
  // The arguments stay JSON text with their keys in the page's order, "text" before "lang".
  EXPECT_EQ(invoke.args_json, R"({"text":"hola","lang":"es"})");

  // Zero is a valid id, and null arguments become an empty object, so a command can count on
  // getting an object.
  auto no_args = read_page_message(R"({"kind":"invoke","id":0,"cmd":"app_info","args":null})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<InvokeMessage>(*no_args).args_json, "{}");
}

TEST(PageMessages, EmitsTakeAMissingPayloadAsNull) {
  auto read = read_page_message(R"({"kind":"emit","event":"ui:ready"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<EmitMessage>(*read).event, "ui:ready");
  // This is the JSON text null, not an empty string, so it can be used as a payload as it stands.
  EXPECT_EQ(std::get<EmitMessage>(*read).payload_json, "null");
}

TEST(PageMessages, MalformedMessagesKeepTheirIdWhenItIsReadable) {
  struct Case {
    std::string text;
    // The id expected in the error. It is kept whenever it is a whole number, even if the kind is
    // missing (3) or unknown (8); 1.5 and the string "4" do not count as ids.
    std::optional<std::uint64_t> id;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"[1,2]", std::nullopt},
      {R"({"id":3})", 3},
      {R"({"kind":"invoke","cmd":"x"})", std::nullopt},
      {R"({"kind":"invoke","id":1.5,"cmd":"x"})", std::nullopt},
      {R"({"kind":"invoke","id":"4","cmd":"x"})", std::nullopt},
      {R"({"kind":"invoke","id":5})", 5},
      {R"({"kind":"invoke","id":6,"cmd":7})", 6},
      {R"({"kind":"invoke","id":7,"cmd":"x","args":"text"})", 7},
      {R"({"kind":"emit"})", std::nullopt},
      {R"({"kind":"emit","event":5})", std::nullopt},
      {R"({"kind":"other","id":8})", 8},
  };
  for (const Case& c : cases) {
    auto read = read_page_message(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().error.code, Code::InvalidMessage) << c.text;
    EXPECT_EQ(read.error().id, c.id) << c.text;
  }
}

TEST(PageMessages, DeeplyNestedMessagesAreRefusedWithoutExhaustingTheStack) {
  // 100,000 nested arrays, well-formed JSON, so only the depth can be the reason for refusal. A
  // parser recursing once per level could overflow the stack and end the whole test program.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The same nesting is tried inside arguments, inside a payload and as the entire message.
  for (const std::string& text : {R"({"kind":"invoke","id":9,"cmd":"x","args":{"a":)" + deep + "}}",
                                  R"({"kind":"emit","event":"x","payload":)" + deep + "}", deep}) {
    auto read = read_page_message(text);
    ASSERT_FALSE(read) << text.substr(0, 60);
    EXPECT_EQ(read.error().error.code, Code::InvalidMessage);
  }
}

TEST(PageMessages, RepliesAndEventsCopyTheirBodiesAsTheyAre) {
  // The body keeps "b" before "a", so it is not rebuilt with sorted keys on the way out.
  EXPECT_EQ(reply_message(7, true, R"({"b":1,"a":2})"), R"({"kind":"reply","id":7,"ok":true,"result":{"b":1,"a":2}})");
  // A failed reply carries its body under "error" instead of "result".
  EXPECT_EQ(reply_message(8, false, R"({"code":"AUTH_TOKEN_EXPIRED"})"),
            R"({"kind":"reply","id":8,"ok":false,"error":{"code":"AUTH_TOKEN_EXPIRED"}})");
  EXPECT_EQ(reply_message(9, true, "null"), R"({"kind":"reply","id":9,"ok":true,"result":null})");
  // A body that is not valid JSON turns a success into a failure under the same id, so the waiting
  // call still gets an answer it can parse. Only the start is compared, which leaves the rest of
  // the error open.
  const std::string broken = reply_message(10, true, "{oops");
  EXPECT_TRUE(broken.starts_with(R"({"kind":"reply","id":10,"ok":false,"error":{"code":"SHELL_INVALID_JSON")"))
      << broken;
  EXPECT_EQ(event_message("capture://status", R"({"state":"idle"})"),
            R"({"kind":"event","event":"capture://status","payload":{"state":"idle"}})");
}

}  // namespace
}  // namespace page_messages_test
}  // namespace qv::shell
