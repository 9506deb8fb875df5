// Tests of the live-detail binding: the path with its encoded id and how a live's detail reads.
#include "platform/cloud/metrics_api.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace metrics_api_test {
namespace {

const std::string kTotals =
    R"({"diamonds":10,"gifts":2,"likes":300,"comments":40,"follows":5,"shares":6,"subscribes":1,"viewers_peak":120})";
const std::string kCounters =
    R"({"diamonds":11,"gifts":3,"likes":301,"comments":41,"viewers":90,"follows":5,"shares":6,"subscribes":1,)"
    R"("updated_at":"t5"})";

// A live whose `status`, `duration_s`, `gifters` and trailing members are given.
std::string live_json(const std::string& status, const std::string& duration, const std::string& gifters,
                      const std::string& rest = "") {
  return R"({"live_id":"l1","room_id":"r1","unique_id":"streamer","observer":true,"status":")" + status +
         R"(","started_at":"t0","duration_s":)" + duration + R"(,"totals":)" + kTotals + R"(,"gifters":)" + gifters +
         R"(,"game_sessions":[{"game_session_id":"s1","game_id":"g1","game_name":"GTA","platform":"gta",)"
         R"("started_at":"t1","duration_s":60}])" +
         rest + "}";
}

LiveDetail live(LiveStatus status, std::uint64_t gifters) {
  LiveDetail out;
  out.live_id = "l1";
  out.room_id = "r1";
  out.unique_id = "streamer";
  out.observer = true;
  out.status = status;
  out.started_at = "t0";
  out.duration_s = 3600;
  out.totals = Totals{10, 2, 300, 40, 5, 6, 1, 120};
  out.gifters = gifters;
  out.game_sessions = {GameSession{"s1", "g1", "GTA", "gta", "t1", std::nullopt, 60}};
  return out;
}

TEST_F(BindingTest, LiveDetail) {
  LiveDetail ended = live(LiveStatus::Ended, 4);
  ended.ended_at = "t9";
  ended.end_reason = "stream_end";
  ended.summary_updated_at = "t10";
  ended.live_counters = DetailCounters{11, 3, 301, 41, 90, 5, 6, 1, "t5"};
  check(Binding<LiveDetail>{
      "GET",
      "/v1/metrics/lives/l1",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_live_detail(c, t, PathSegment::from("l1").value()); },
      {
          {"ended with counters", 200,
           live_json(
               "ended", "3600", "4",
               R"(,"ended_at":"t9","end_reason":"stream_end","summary_updated_at":"t10","live_counters":)" + kCounters),
           ok(ended)},
          {"active without counters, no gifters", 200, live_json("active", "3600", "0"),
           ok(live(LiveStatus::Active, 0))},
          {"interrupted with null counters", 200, live_json("interrupted", "3600", "0", R"(,"live_counters":null)"),
           ok(live(LiveStatus::Interrupted, 0))},
          unreadable<LiveDetail>("unknown status", live_json("paused", "3600", "0")),
          unreadable<LiveDetail>("status in capitals", live_json("Active", "3600", "0")),
          unreadable<LiveDetail>("negative duration", live_json("active", "-1", "0")),
          unreadable<LiveDetail>("fractional duration", live_json("active", "1.5", "0")),
          unreadable<LiveDetail>("counters without updated_at",
                                 live_json("active", "1", "0", R"(,"live_counters":{"diamonds":1})")),
          unreadable<LiveDetail>("totals missing viewers_peak",
                                 R"({"live_id":"l1","room_id":"r1","unique_id":"s","observer":false,"status":"active",)"
                                 R"("started_at":"t0","duration_s":1,"totals":{"diamonds":1},"gifters":0,)"
                                 R"("game_sessions":[]})"),
          unreadable<LiveDetail>("gifters beyond 64 bits", live_json("active", "1", "18446744073709551616")),
      }});
}

TEST_F(BindingTest, LiveDetailKeepsTheIdInsideItsSegment) {
  check(Binding<LiveDetail>{"GET",
                            "/v1/metrics/lives/..%2F..%2Fadmin%20x",
                            std::nullopt,
                            [](http::ApiClient c, std::string t) {
                              return fetch_live_detail(c, t, PathSegment::from("../../admin x").value());
                            },
                            {{"found", 200, live_json("active", "3600", "0"), ok(live(LiveStatus::Active, 0))}}});
}

}  // namespace
}  // namespace metrics_api_test
}  // namespace qv::app::platform::cloud::testing
