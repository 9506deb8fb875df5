// standins/tests/signed_in_standins.cpp - the demo account's sign-in and a sample batch.
#include "signed_in_standins.hpp"

#include <stdexcept>

namespace qv::testing::standins {

using nlohmann::json;

// Signs the demo account in over HTTP and builds the ingest batch that tests upload. sign_in posts
// the demo credentials to the cloud's login route and returns the two tokens of the reply. The
// class's constructor runs it to fill session_, which works because standins_ is declared first
// and so is already built when cloud_url() is asked. batch_document shares no state with it: the
// JSON depends on its three arguments alone.
Session SignedInStandins::sign_in() const {
  const Exchange login = send(cloud_url(), {"POST", "/v1/auth/login",
                                            json{{"email", kDemoEmail}, {"password", kDemoPassword}}.dump(), {}, {}});
  // During construction this throw leaves no object behind, so no test runs with an empty session.
  if (login.status != 200) throw std::runtime_error("the demo account does not sign in: " + login.body);
  const json body = login.json();
  return {body["access_token"], body["refresh_token"]};
}

// The parts must agree: 3 roses at 1 diamond give diamonds_total 3, repeated in the minute's gifts
// and diamonds, and its comments count of 1 matches the single comment. Both events fall within
// that minute, and seq runs on across gifts and comments.
json batch_document(const std::string& batch_id, const std::string& live_id, bool final) {
  return {{"schema_version", "ingest/v1"},
          {"batch_id", batch_id},
          {"created_at", "2026-12-29T03:01:00.000Z"},
          {"agent_version", "0.1.44153"},
          {"final", final},
          {"live",
           {{"live_id", live_id},
            {"room_id", "7350000000000000001"},
            {"unique_id", "rosa.live"},
            {"observer", true},
            {"started_at", "2026-12-29T03:00:00.000Z"},
            {"ended_at", final ? json("2026-12-29T03:02:00.000Z") : json()},
            {"end_reason", final ? json("user_stopped") : json()}}},
          {"game_sessions", json::array()},
          {"viewers", {{{"viewer_id", "101"}, {"unique_id", "ana"}, {"nickname", "Ana"}, {"avatar_url", nullptr}}}},
          {"gifts",
           {{{"seq", 1},
             {"ts", "2026-12-29T03:00:10.000Z"},
             {"viewer_id", "101"},
             {"game_id", nullptr},
             {"game_session_id", nullptr},
             {"gift_id", "5655"},
             {"gift_name", "Rose"},
             {"gift_image_url", nullptr},
             {"count", 3},
             {"diamonds_unit", 1},
             {"diamonds_total", 3},
             {"streak_id", "s-1"}}}},
          {"comments",
           {{{"seq", 2},
             {"ts", "2026-12-29T03:00:20.000Z"},
             {"viewer_id", "101"},
             {"game_id", nullptr},
             {"game_session_id", nullptr},
             {"text", "hola"}}}},
          {"interactions", json::array()},
          {"minutes",
           {{{"minute_ts", "2026-12-29T03:00:00.000Z"},
             {"viewers", 40},
             {"likes", 7},
             {"joins", 1},
             {"comments", 1},
             {"gifts", 3},
             {"diamonds", 3}}}}};
}

}  // namespace qv::testing::standins
