// Tests of the live in progress and of the metrics feature flags.
#include <gtest/gtest.h>

#include "metrics/commands/live_now_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace live_now_test {
namespace {

// Runs the live-now and the flags commands against scripted cloud answers and compares the whole
// result text, so a missing, extra or reordered member fails a case. Each test hands
// `check_answers` a table of raw answers, which it plays in order, and then looks at the requests
// and log events left behind.
class LiveNowTest : public MetricsFixture {};

// The stale case sends its members out of order and with an unnamed "x"; the result must come in
// declared order, without "x", and with null for the game members the cloud left out. A bad
// counter or a missing "active" or "stale" fails the whole answer instead of reading as 0 or
// false.
TEST_F(LiveNowTest, LiveNowIsPassedOnAsTheCloudSentIt) {
  // Goes into both the body and the expected text, so it must keep the order in which the result
  // writes the counters; the eight different values would reveal two swapped ones.
  const std::string counters =
      R"({"diamonds":1,"gifts":2,"likes":3,"comments":4,"viewers":5,"follows":6,"shares":7,"subscribes":8})";
  check_answers(
      "/v1/metrics/live-now",
      {
          {"not live", 200, R"({"active":false,"stale":false})",
           R"({"active":false,"live":null,"counters":null,"updated_at":null,"stale":false})"},
          {"live without a game, stale", 200,
           R"({"stale":true,"updated_at":"2020-01-01T00:00:00Z","counters":)" + counters +
               R"(,"live":{"live_id":"l1","started_at":"t0","observer":false,"duration_s":65,"x":1},"active":true})",
           R"({"active":true,"live":{"live_id":"l1","started_at":"t0","observer":false,"game_id":null,)"
           R"("game_session_id":null,"game_name":null,"duration_s":65},"counters":)" +
               counters + R"(,"updated_at":"2020-01-01T00:00:00Z","stale":true})"},
          {"active without a live", 200, R"({"active":true,"live":null,"stale":false})",
           R"({"active":true,"live":null,"counters":null,"updated_at":null,"stale":false})"},
          {"negative likes", 200,
           R"({"active":true,"stale":false,"counters":{"diamonds":1,"gifts":2,"likes":-3,"comments":4,"viewers":5,)"
           R"("follows":6,"shares":7,"subscribes":8}})",
           "error COMMON_INTERNAL"},
          {"counters without viewers", 200,
           R"({"active":true,"stale":false,"counters":{"diamonds":1,"gifts":2,"likes":3,"comments":4,)"
           R"("follows":6,"shares":7,"subscribes":8}})",
           "error COMMON_INTERNAL"},
          {"no active", 200, R"({"stale":false})", "error COMMON_INTERNAL"},
          {"no stale", 200, R"({"active":false})", "error COMMON_INTERNAL"},
      },
      [this] { return metrics_live_now(service()); });
  // Compares the full target, so an added query would fail here.
  EXPECT_EQ(metrics_targets().front(), "/v1/metrics/live-now");
}

// An absent flag reads as false, but a present one that is not a boolean fails the call.
TEST_F(LiveNowTest, FlagsAreReadOnEveryCall) {
  check_answers(
      "/v1/flags/me",
      {
          {"compare only", 200, R"({"flags":{"metrics_compare":true}})", R"({"compare":true,"csv_export":false})"},
          {"both, others ignored", 200,
           R"({"flags":{"metrics_csv_export":true,"metrics_compare":true,"games_gta":false}})",
           R"({"compare":true,"csv_export":true})"},
          {"empty flags", 200, R"({"flags":{}})", R"({"compare":false,"csv_export":false})"},
          {"no flags member", 200, R"({})", R"({"compare":false,"csv_export":false})"},
          {"other letter case", 200, R"({"flags":{"Metrics_Compare":true}})",
           R"({"compare":false,"csv_export":false})"},
          {"not a boolean", 200, R"({"flags":{"metrics_compare":"yes"}})", "error COMMON_INTERNAL"},
          {"no body", 204, "", "error COMMON_INTERNAL"},
      },
      [this] { return metrics_flags(service()); });
  // One request for each of the seven cases: a remembered answer would lower the count.
  EXPECT_EQ(requests_to("/v1/flags/me"), 7u);
  EXPECT_EQ(capture.sink().events_with_key("metrics.fetch.no_body").at(0).text("route"), "/v1/flags/me");
  EXPECT_EQ(capture.sink().events_with_key("metrics.fetch.request").at(0).text("route"), "/v1/flags/me");
}

}  // namespace
}  // namespace live_now_test
}  // namespace qv::app::metrics::testing
