// tests/envelope_encode_test.cpp - outbound envelopes: exact bytes, key order, fresh ids, failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <string>

#include "qv/control_channel/envelope.hpp"
#include "qv/json/value.hpp"

namespace qv::control_channel {
namespace envelope_encode_test {
namespace {

// The text must be a canonical UUID, because the result is dereferenced without a check. It runs
// during static initialization for the two constants below.
Uuid uuid(const char* text) { return *Uuid::parse_canonical(text); }

const Uuid kLive = uuid("0190a8b2-0000-7000-8000-0000000000aa");
const Uuid kGame = uuid("0190a8b2-0000-7000-8000-00000000000a");
// 18446744073709551615, too large for a signed 64-bit integer and not exact as a double, so a
// counter passing through either would come out changed.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The text with its id replaced by "ID", after checking that the id is a v7 UUID.
std::string without_id(const std::string& text) {
  // The third group must start with 7, the version, and the fourth with 8, 9, a or b, the variant.
  // The quote right before id keeps keys such as "live_id" and "game_id" from matching.
  static const std::regex id(R"re("id":"([0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")re");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(text, match, id)) << text;
  return std::regex_replace(text, id, R"("id":"ID")");
}

// Comparing with the id masked fixes the remaining bytes, spacing and key order included. The last
// check then shows that two equal messages still get different ids.
TEST(EncodeOutbound, PongIsByteExactAndOnlyTheIdChanges) {
  auto first = encode_outbound(Pong{5});
  auto second = encode_outbound(Pong{5});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(without_id(*first), R"({"v":1,"type":"pong","id":"ID","data":{"ts":5}})");
  EXPECT_EQ(without_id(*second), without_id(*first));
  EXPECT_NE(*first, *second);
}

// Keys inside data are sorted by byte, whatever the order of the struct's fields: the counters 1
// to 8 start with diamonds, yet "comments":4 is written first. The envelope's own keys keep the
// order v, type, id, data. Unknown counters are written as null, and the last Summary flag leaves
// the key out.
TEST(EncodeOutbound, DataKeysComeInByteOrder) {
  struct Case {
    const char* name;
    OutboundMessage message;
    std::string data;
  };
  const Case cases[] = {
      {"live.started", LiveStarted{kLive, "room7", "streamer", true, "2026-01-01T00:00:00.000Z"},
       R"({"live_id":"0190a8b2-0000-7000-8000-0000000000aa","observer":true,"room_id":"room7",)"
       R"("started_at":"2026-01-01T00:00:00.000Z","unique_id":"streamer"})"},
      {"summary without a live", Summary{std::nullopt, std::nullopt, {kGame}, false},
       R"({"counters":null,"game_ids":["0190a8b2-0000-7000-8000-00000000000a"],"live_id":null})"},
      {"summary with counters left out", Summary{std::nullopt, std::nullopt, {}, true},
       R"({"game_ids":[],"live_id":null})"},
      {"summary of a live", Summary{kLive, LiveCounters{1, 2, 3, 4, 5, 6, 7, 8}, {}, false},
       R"({"counters":{"comments":4,"diamonds":1,"follows":6,"gifts":2,"likes":3,"shares":7,"subscribes":8,)"
       R"("viewers":5},"game_ids":[],"live_id":"0190a8b2-0000-7000-8000-0000000000aa"})"},
      {"summary of two games with the largest counters",
       Summary{kLive, LiveCounters{kMax, 0, 10, 200, 3000, 40000, 500000, 6000000}, {kGame, kLive}, false},
       R"({"counters":{"comments":200,"diamonds":18446744073709551615,"follows":40000,"gifts":0,"likes":10,)"
       R"("shares":500000,"subscribes":6000000,"viewers":3000},"game_ids":["0190a8b2-0000-7000-8000-00000000000a",)"
       R"("0190a8b2-0000-7000-8000-0000000000aa"],"live_id":"0190a8b2-0000-7000-8000-0000000000aa"})"},
      {"summary of a live whose counters are unknown", Summary{kLive, std::nullopt, {}, false},
       R"({"counters":null,"game_ids":[],"live_id":"0190a8b2-0000-7000-8000-0000000000aa"})"},
      {"hello with a live", Hello{"0.1.44153", HelloLive{kLive, "r", "u", false, "t", kGame, std::nullopt}, {{kGame, 3}}},
       R"({"agent_version":"0.1.44153","config_versions":{"0190a8b2-0000-7000-8000-00000000000a":3},)"
       R"("live":{"game_id":"0190a8b2-0000-7000-8000-00000000000a","game_session_id":null,)"
       R"("live_id":"0190a8b2-0000-7000-8000-0000000000aa","observer":false,"room_id":"r","started_at":"t","unique_id":"u"}})"},
      {"game.session.ended", GameSessionEnded{kGame, "t2"},
       R"({"ended_at":"t2","game_session_id":"0190a8b2-0000-7000-8000-00000000000a"})"},
  };
  for (const Case& c : cases) {
    auto text = encode_outbound(c.message);
    ASSERT_TRUE(text.has_value()) << c.name;
    const std::string expected = R"({"v":1,"type":")" + std::string(kind(c.message)) + R"(","id":"ID","data":)" +
                                 c.data + "}";
    EXPECT_EQ(without_id(*text), expected) << c.name;
  }
}

// The byte 0xff cannot occur in UTF-8. Encoding reports an error that names the message kind
// instead of sending a replacement character in its place.
TEST(EncodeOutbound, TextThatIsNotUtf8FailsInsteadOfGoingOutAltered) {
  auto text = encode_outbound(LiveStarted{kLive, "room\xff", "u", false, "t"});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind, "live.started");
  EXPECT_NE(text.error().display().find("no se pudo escribir live.started"), std::string::npos);
}

// Version 7 ids begin with a millisecond timestamp, and calls in a tight loop can share one. The
// order must therefore also hold within the same millisecond.
TEST(EncodeOutbound, IdsIncreaseAcrossCalls) {
  Uuid previous = next_message_id();
  for (int i = 0; i < 1000; ++i) {
    const Uuid next = next_message_id();
    ASSERT_LT(previous, next);
    previous = next;
  }
}

}  // namespace
}  // namespace envelope_encode_test
}  // namespace qv::control_channel
