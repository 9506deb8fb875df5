// tests/envelope_decode_test.cpp - received envelopes: a table of texts and what each decodes to.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "qv/control_channel/envelope.hpp"

namespace qv::control_channel {
namespace envelope_decode_test {
namespace {

// The two ids differ in the last digit, so A sorts before B; the hello test relies on that when it
// looks at the first map entry.
constexpr const char* kGameA = "0190a8b2-0000-7000-8000-00000000000a";
constexpr const char* kGameB = "0190a8b2-0000-7000-8000-00000000000b";

// Both parts are pasted in unescaped: data has to be JSON text, and it may be deliberately wrong,
// as in the array and null rows.
std::string envelope(const std::string& type, const std::string& data) {
  return R"({"v":1,"type":")" + type + R"(","id":"m1","data":)" + data + "}";
}

struct DecodeCase {
  const char* name;
  std::string text;
  // "ok:<type>" for a message of that type, else the error's display text.
  std::string expected;
};

// Folds success and failure into one string, so a single comparison covers both. For an unknown
// type, message_type gives back the received name, which is how "x.y" ends as "ok:x.y".
std::string outcome(const std::string& text) {
  auto decoded = decode_envelope(text);
  if (!decoded) return decoded.error().display();
  return "ok:" + std::string(message_type(*decoded));
}

// The start of an error tells which step refused the text: the envelope itself, its version, or
// the payload of a named type. Whole strings are compared, so a change of wording in the decoder
// or its JSON errors shows up here.
TEST(DecodeEnvelope, TableOfCases) {
  const std::string hello_data =
      std::string(R"({"server_time":"2026-01-01T00:00:00Z","config_versions":{")") + kGameA +
      R"(":3},"roblox_sessions":[]})";
  // Some rows fix the order of the checks. Versions 0 and 2 are read and then refused as
  // unsupported, while -1 already fails as a number. Data that is not an object is refused even
  // for an unknown type. Unknown keys are skipped, but a repeated key is an error in the envelope,
  // the payload and a nested record. A float is refused for an integer field even when it is
  // whole, as 1.0 is. The cut-off text has seven characters, hence column 7.
  const DecodeCase cases[] = {
      {"version 2", R"({"v":2,"type":"ping","id":"m","data":{"ts":1}})", "versión de sobre no soportada: 2"},
      {"version 0", R"({"v":0,"type":"ping","id":"m","data":{"ts":1}})", "versión de sobre no soportada: 0"},
      {"negative version", R"({"v":-1,"type":"ping","id":"m","data":{"ts":1}})",
       "JSON inválido: invalid value: integer `-1`, expected u64"},
      {"data array", envelope("ping", "[1]"), "datos inválidos en ping: data no es un objeto"},
      {"data null", envelope("ping", "null"), "datos inválidos en ping: data no es un objeto"},
      {"data array, unknown type", envelope("x.y", "[]"), "datos inválidos en x.y: data no es un objeto"},
      {"data null, unknown type", envelope("x.y", "null"), "datos inválidos en x.y: data no es un objeto"},
      {"unknown type", envelope("x.y", "{}"), "ok:x.y"},
      {"type is case-sensitive", envelope("Ping", R"({"ts":1})"), "ok:Ping"},
      {"id missing", R"({"v":1,"type":"ping","data":{"ts":1}})", "JSON inválido: missing field `id`"},
      {"id null", R"({"v":1,"type":"ping","id":null,"data":{"ts":1}})",
       "JSON inválido: invalid type: null, expected a string"},
      {"id a number", R"({"v":1,"type":"ping","id":7,"data":{"ts":1}})",
       "JSON inválido: invalid type: integer `7`, expected a string"},
      {"four-element array", R"([1,"ping","m",{"ts":5}])", "ok:ping"},
      {"three-element array", R"([1,"ping","m"])",
       "JSON inválido: invalid length 3, expected struct ControlEnvelope with 4 elements"},
      {"unknown envelope key skipped", R"({"v":1,"type":"ping","id":"m","extra":[1],"data":{"ts":1}})", "ok:ping"},
      {"repeated envelope key", R"({"v":1,"type":"ping","type":"ping","id":"m","data":{"ts":1}})",
       "JSON inválido: duplicate field `type`"},
      {"repeated payload key", envelope("ping", R"({"ts":1,"ts":2})"), "datos inválidos en ping: duplicate field `ts`"},
      {"repeated key in a nested record",
       envelope("hello", R"({"server_time":"t","config_versions":{},"roblox_sessions":[{"session_id":"s","session_id":"s","game_id":")" +
                             std::string(kGameA) + R"(","roblox_user_id":"u","selected_by":"x"}]})"),
       "datos inválidos en hello: duplicate field `session_id`"},
      {"config.changed with an extra key",
       envelope("config.changed", std::string(R"({"game_id":")") + kGameA + R"(","config_version":4,"x":1})"),
       "ok:config.changed"},
      {"config_version -1",
       envelope("config.changed", std::string(R"({"game_id":")") + kGameA + R"(","config_version":-1})"),
       "datos inválidos en config.changed: invalid value: integer `-1`, expected u32"},
      {"config_version 1.5",
       envelope("config.changed", std::string(R"({"game_id":")") + kGameA + R"(","config_version":1.5})"),
       "datos inválidos en config.changed: invalid type: floating point `1.5`, expected u32"},
      {"game id not a uuid", envelope("config.changed", R"({"game_id":"g1","config_version":1})"),
       "datos inválidos en config.changed: invalid value: string \"g1\", expected a formatted UUID string"},
      {"hello", envelope("hello", hello_data), "ok:hello"},
      {"hello without roblox_sessions",
       envelope("hello", R"({"server_time":"t","config_versions":{}})"),
       "datos inválidos en hello: missing field `roblox_sessions`"},
      {"bad config_versions key",
       envelope("hello", R"({"server_time":"t","config_versions":{"nope":1},"roblox_sessions":[]})"),
       "datos inválidos en hello: invalid value: string \"nope\", expected a formatted UUID string"},
      {"ping ts a float", envelope("ping", R"({"ts":1.0})"),
       "datos inválidos en ping: invalid type: floating point `1.0`, expected i64"},
      {"session.ended without reason", envelope("session.ended", "{}"), "ok:session.ended"},
      {"live_profiles.changed, data not read", envelope("live_profiles.changed", R"({"anything":[1,2]})"),
       "ok:live_profiles.changed"},
      {"syntax error", "{\"v\":1,", "JSON inválido: EOF while parsing an object at line 1 column 7"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(outcome(c.text), c.expected) << c.name;
  }
}

// Game keys are compared as parsed ids, not as text. The upper-case spelling of game A is
// therefore the same game, and its later version 9 replaces 3: three keys give two entries.
TEST(DecodeEnvelope, HelloKeepsItsFieldsAndTheLastVersionOfARepeatedGame) {
  // The same id as kGameA in capitals. As text the keys differ, so they do not count as a repeated
  // JSON key.
  const std::string upper_a = "0190A8B2-0000-7000-8000-00000000000A";
  const std::string data = std::string(R"({"server_time":"2026-01-01T00:00:00Z","config_versions":{")") + kGameA +
                           R"(":3,")" + kGameB + R"(":1,")" + upper_a +
                           R"(":9},"roblox_sessions":[["s1",")" + kGameB + R"(","u1","viewer"]],"latest_version":null})";
  auto decoded = decode_envelope(envelope("hello", data));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  const auto& hello = std::get<ServerHello>(*decoded);
  EXPECT_EQ(hello.server_time, "2026-01-01T00:00:00Z");
  ASSERT_EQ(hello.config_versions.size(), 2U);
  // The first entry in id order is game A.
  EXPECT_EQ(hello.config_versions.begin()->second, 9U);
  ASSERT_EQ(hello.roblox_sessions.size(), 1U);
  // The session was sent as an array, whose values are taken by position: session, game, user,
  // then who selected it.
  EXPECT_EQ(hello.roblox_sessions[0].selected_by, "viewer");
  EXPECT_FALSE(hello.latest_version.has_value());

  // A missing latest_version must read the same as the explicit null above.
  auto without = decode_envelope(envelope("hello", R"({"server_time":"t","config_versions":{},"roblox_sessions":[]})"));
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(std::get<ServerHello>(*without).latest_version.has_value());
}

// Envelopes may also come as an array holding version, type, id and data in that order. Both forms
// must give the same message, here a ping with ts 5.
TEST(DecodeEnvelope, ArrayFormDecodesLikeTheObjectForm) {
  auto object = decode_envelope(R"({"v":1,"type":"ping","id":"m","data":{"ts":5}})");
  auto array = decode_envelope(R"([1,"ping","m",{"ts":5}])");
  // Stops the test before an error result is dereferenced below.
  ASSERT_TRUE(object && array);
  EXPECT_EQ(std::get<Ping>(*object).ts, 5);
  EXPECT_EQ(std::get<Ping>(*array).ts, 5);
}

// The event is passed through as received: "z" stays ahead of "a", so its keys are not sorted the
// way outbound data is.
TEST(DecodeEnvelope, TestEventKeepsItsEventUnchanged) {
  auto decoded = decode_envelope(envelope("test.event", std::string(R"({"game_id":")") + kGameA +
                                                            R"(","event":{"z":1,"a":[true,null]}})"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::get<TestEvent>(*decoded).event.dump(), R"({"z":1,"a":[true,null]})");
}

// The reason is optional on the wire, as the table's row without one shows; this checks that a
// given reason is kept.
TEST(DecodeEnvelope, SessionEndedCarriesItsReason) {
  auto decoded = decode_envelope(envelope("session.ended", R"({"reason":"account_deleted"})"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::get<SessionEnded>(*decoded).reason, "account_deleted");
}

}  // namespace
}  // namespace envelope_decode_test
}  // namespace qv::control_channel
