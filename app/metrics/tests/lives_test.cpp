// Tests of the lives list: the path and its encoded cursor, the cards, and what fails a page.
#include <gtest/gtest.h>

#include "metrics/commands/lives_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace lives_test {
namespace {

// Checks the lives list from both ends: the request target built from a cursor, and the cards
// built from a page. `live_item` writes an item as the cloud sends it and `card` writes what must
// come out of it, so the two have to agree on their fixed values, such as the 120 diamonds in
// these totals. The cases then vary the duration, status, games or totals one at a time.
const std::string kTotals =
    R"({"diamonds":120,"gifts":7,"likes":3000,"comments":40,"follows":5,"shares":6,"subscribes":1,"viewers_peak":88})";

// `duration` is pasted in as raw JSON text, which lets a case send a number no integer type here
// could hold. The item also carries members that no card shows, such as "room_id", "ended_at" and
// "new_member", to prove they are dropped.
std::string live_item(const std::string& duration, const std::string& status = "ended",
                      const std::string& games = R"([{"game_id":"g1","name":"GTA","platform":"gta"},)"
                                                 R"({"game_id":"g2","name":"Trivia","platform":"web","x":1},)"
                                                 R"({"game_id":"g1","name":"GTA","platform":"gta"}])",
                      const std::string& totals = kTotals) {
  return R"({"live_id":"l1","room_id":"r1","unique_id":"ana","observer":false,"status":")" + status +
         R"(","started_at":"2025-03-03T09:05:02Z","ended_at":null,"duration_s":)" + duration + R"(,"totals":)" +
         totals + R"(,"games":)" + games + R"(,"new_member":{"a":1}})";
}

// `split` is the expected hours and minutes written out by hand, so the test does not repeat the
// arithmetic it checks. The default names keep "GTA" twice, because games are neither merged nor
// sorted.
std::string card(const std::string& duration, const std::string& split, const std::string& status = "ended",
                 const std::string& names = R"(["GTA","Trivia","GTA"])") {
  return R"({"live_id":"l1","unique_id":"ana","observer":false,"status":")" + status +
         R"(","started_at":"2025-03-03T09:05:02Z","duration_s":)" + duration + R"(,"duration":)" + split +
         R"(,"diamonds":120,"gifts":7,"viewers_peak":88,"game_names":)" + names + "}";
}

class LivesTest : public MetricsFixture {
 protected:
  // No cursor and an empty cursor are different requests, hence the optional.
  std::expected<LivesView, platform::CommandError> list(std::optional<std::string> cursor = std::nullopt) {
    return run(metrics_lives_list({std::move(cursor)}, service()));
  }
};

TEST_F(LivesTest, PathCarriesTheEncodedCursor) {
  // Scripted once, this answer has to serve all the cases of the loop.
  cloud.on("GET", "/v1/metrics/lives").reply(200, R"({"items":[]})");
  struct Case {
    std::optional<std::string> cursor;
    std::string target;
    bool has_cursor;
  };
  // Bytes outside letters, digits and "-._~" are percent-encoded one by one: "é" is two bytes in
  // UTF-8 and becomes %C3%A9, and a space becomes %20, not "+". An empty cursor still sends
  // "cursor=" and counts as present in the log.
  const std::vector<Case> cases = {
      {std::nullopt, "/v1/metrics/lives?observer=all", false},
      {" +/=", "/v1/metrics/lives?observer=all&cursor=%20%2B%2F%3D", true},
      {"é", "/v1/metrics/lives?observer=all&cursor=%C3%A9", true},
      {"aZ09-._~", "/v1/metrics/lives?observer=all&cursor=aZ09-._~", true},
      {"%&", "/v1/metrics/lives?observer=all&cursor=%25%26", true},
      {"", "/v1/metrics/lives?observer=all&cursor=", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(list(c.cursor)), R"({"cards":[],"next_cursor":null})");
    // The last request is the one just made, whatever came before it.
    EXPECT_EQ(cloud.requests().back().target, c.target);
    const auto logged = capture.sink().events_with_key("metrics.lives.request");
    // Stops the test here, since `back()` on an empty list is undefined.
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().field("has_cursor"), log::FieldValue(c.has_cursor)) << c.target;
  }
  // The list logs its own request event in place of the general one.
  EXPECT_EQ(capture.sink().count("metrics.fetch.request"), 0u);
}

// Minutes are what is left after whole hours, and seconds are dropped: 7322 is 2 hours and 122
// seconds, so 2 minutes. One bad item fails the whole page, even after a good one, as the "paused"
// case shows. 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
TEST_F(LivesTest, PagesBecomeCards) {
  check_answers(
      "/v1/metrics/lives",
      {
          {"empty last page", 200, R"({"items":[]})", R"({"cards":[],"next_cursor":null})"},
          {"cards in order with durations", 200,
           R"({"items":[)" + live_item("0") + "," + live_item("59", "active") + "," + live_item("3599", "interrupted") +
               "," + live_item("3600") + "," + live_item("7322") + R"(],"next_cursor":"c/2=","extra":true})",
           R"({"cards":[)" + card("0", R"({"hours":0,"minutes":0})") + "," +
               card("59", R"({"hours":0,"minutes":0})", "active") + "," +
               card("3599", R"({"hours":0,"minutes":59})", "interrupted") + "," +
               card("3600", R"({"hours":1,"minutes":0})") + "," + card("7322", R"({"hours":2,"minutes":2})") +
               R"(],"next_cursor":"c/2="})"},
          {"a live without games", 200, R"({"items":[)" + live_item("60", "ended", "[]") + "]}",
           R"({"cards":[)" + card("60", R"({"hours":0,"minutes":1})", "ended", "[]") + R"(],"next_cursor":null})"},
          {"unknown status", 200, R"({"items":[)" + live_item("1") + "," + live_item("1", "paused") + "]}",
           "error COMMON_INTERNAL"},
          {"negative diamonds", 200,
           R"({"items":[)" +
               live_item("1", "ended", "[]",
                         R"({"diamonds":-1,"gifts":7,"likes":3000,"comments":40,)"
                         R"("follows":5,"shares":6,"subscribes":1,"viewers_peak":88})") +
               "]}",
           "error COMMON_INTERNAL"},
          {"fractional diamonds", 200,
           R"({"items":[)" +
               live_item("1", "ended", "[]",
                         R"({"diamonds":1.5,"gifts":7,"likes":3000,"comments":40,)"
                         R"("follows":5,"shares":6,"subscribes":1,"viewers_peak":88})") +
               "]}",
           "error COMMON_INTERNAL"},
          {"missing items", 200, R"({"next_cursor":"x"})", "error COMMON_INTERNAL"},
          {"duration beyond 64 bits", 200, R"({"items":[)" + live_item("18446744073709551616") + "]}",
           "error COMMON_INTERNAL"},
      },
      [this] { return metrics_lives_list({}, service()); });
}

// The error code is the same as for other commands, but the general no-body event must stay
// absent.
TEST_F(LivesTest, AnswerWithoutBodyIsInternalWithoutItsLogEvent) {
  cloud.on("GET", "/v1/metrics/lives").reply(204);
  EXPECT_EQ(outcome(list()), "error COMMON_INTERNAL");
  EXPECT_EQ(capture.sink().count("metrics.fetch.no_body"), 0u);
}

}  // namespace
}  // namespace lives_test
}  // namespace qv::app::metrics::testing
