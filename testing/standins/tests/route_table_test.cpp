// The route table of the stand-in cloud: every (method, path) the agent's bindings can send is
// asked of the running stand-ins with a signed-in session, and none may answer 404. A route the
// agent starts calling goes into this table with the file that builds it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "games_standin.hpp"
#include "signed_in_standins.hpp"

namespace qv::testing::standins {
namespace route_table_test {
namespace {

using nlohmann::json;

constexpr const char* kLive = "0190a8b2-0000-7000-8000-0000000000c1";
// The client picks this id: the table first puts a profile under it, then lists, reads and deletes
// it.
constexpr const char* kProfile = "0190a8b2-0000-7000-8000-0000000000f1";

// Decides three things in the test's loop: which session a row uses, whether its body is
// compressed, and whether it is an HTTP exchange or an upgrade. A new value needs its own handling
// there, or it is sent like Json.
enum class Sent : std::uint8_t {
  Json,        // the body as JSON
  Gzip,        // the body as gzip JSON with "Content-Encoding: gzip"
  Fresh,       // the body as JSON, on a session of its own (the call ends or changes it)
  WebSocket,   // an upgrade of the path with the session's token
};

// One row of the table, filled by position, so the order of the fields matters. A null body sends
// neither a body nor a Content-Type, while json::object() sends "{}" with one. The sent field
// comes last with a default, so that ordinary rows can leave it out.
struct Call {
  const char* method;
  std::string target;
  json body;       // null: no body; "<refresh_token>" is replaced by the session's
  const char* from;  // where the agent builds the request
  Sent sent = Sent::Json;
};

// Lives the metrics rows read without uploading them first, unlike kLive, which exists only once
// the ingest row has been played.
constexpr const char* kSeededLive = "0190a8b2-d3e0-7000-8000-000000000501";
constexpr const char* kSeededLive2 = "0190a8b2-d3e0-7000-8000-000000000502";

// Puts the seeded live's id between the fixed path and the rest: "/minutes" gives
// "/v1/metrics/lives/0190a8b2-d3e0-7000-8000-000000000501/minutes". The rest brings its own
// leading slash and any query.
std::string metrics_live(const std::string& rest) { return "/v1/metrics/lives/" + std::string(kSeededLive) + rest; }

// The same for the demo game; an empty rest gives the path of the game itself.
std::string game(const std::string& rest) { return "/v1/games/" + std::string(kDemoGameId) + rest; }

// In the order they are asked: the calls that change what a later one reads come first, the
// account's deletion last.
std::vector<Call> agent_calls() {
  // Body of the last row, the account's deletion. The password change before it sends
  // kDemoPassword as both the old and the new password, so this one is still right when the
  // deletion is played.
  const json password = {{"current_password", kDemoPassword}};
  // Some rows depend on the ones above them. The ingest row uploads kLive before its metrics are
  // read. The profile is put with expected version 0 and deleted with 1, and the game's config is
  // put with expected version 1 and reset with 2, since each write moves the version on by one. A
  // row inserted between such a pair must not write to the same record, or the numbers no longer
  // fit. The email row sets the address to kDemoEmail again, so later sign-ins with it still work.
  return {
      {"GET", "/healthz", nullptr, "app/connectivity/probe_task.cpp, commands/api_status.cpp"},
      {"POST", "/v1/auth/login", {{"email", kDemoEmail}, {"password", kDemoPassword}}, "app/auth/auth_api.hpp"},
      {"POST", "/v1/auth/register", {{"email", "new@quorvane.test"}, {"password", "Secret 12"}}, "app/auth/auth_api.hpp"},
      {"POST", "/v1/auth/refresh", {{"refresh_token", "<refresh_token>"}}, "app/auth/auth_api.hpp"},
      {"POST", "/v1/auth/password/forgot", {{"email", kDemoEmail}}, "app/auth/auth_api.hpp"},
      {"GET", "/v1/auth/me", nullptr, "app/platform/cloud/account_api.hpp"},
      {"POST", "/v1/auth/email/verification/resend", json::object(), "app/platform/cloud/account_api.hpp"},
      {"PUT", "/v1/account/email", {{"current_password", kDemoPassword}, {"new_email", kDemoEmail}},
       "app/platform/cloud/account_api.hpp"},
      {"GET", "/v1/account/links", nullptr, "app/platform/cloud/account_api.hpp"},
      {"GET", "/v1/account/links/roblox/lookup?roblox_user_id=261", nullptr, "app/platform/cloud/account_api.hpp"},
      {"PUT", "/v1/account/links/roblox", {{"roblox_user_id", "261"}}, "app/platform/cloud/account_api.hpp"},
      {"DELETE", "/v1/account/links/roblox", nullptr, "app/platform/cloud/account_api.hpp"},
      {"POST", "/v1/account/links/tiktok/manual", {{"unique_id", "rosa.live"}, {"tiktok_user_id", nullptr}},
       "app/platform/cloud/tiktok_api.hpp"},
      {"POST", "/v1/account/links/tiktok", {{"unique_id", "rosa.live"}, {"tiktok_user_id", "7001"}},
       "app/platform/cloud/tiktok_api.hpp"},
      {"POST", "/v1/account/links/tiktok/user-id", {{"unique_id", "rosa.live"}, {"tiktok_user_id", "7001"}},
       "app/platform/cloud/tiktok_api.hpp"},
      {"DELETE", "/v1/account/links/tiktok", nullptr, "app/platform/cloud/tiktok_api.hpp"},
      {"POST", "/v1/agent/gifts/regional", {{"gifts", json::array()}}, "app/platform/cloud/tiktok_api.hpp"},
      {"GET", "/v1/account/preferences", nullptr, "app/preferences/preferences_account.hpp"},
      {"PUT", "/v1/account/preferences", {{"language", "es"}}, "app/preferences/preferences_account.hpp"},
      {"GET", "/v1/flags/me", nullptr, "app/platform/cloud/flags.hpp, json_endpoint.cpp"},
      {"GET", "/v1/agent/state", nullptr, "app/server_state/services/api_state_fetcher.cpp"},
      {"GET", "/v1/agent/control", nullptr, "components/control-channel/src/ws_url.cpp", Sent::WebSocket},
      {"GET", "/v1/agent/control/poll?wait=0", nullptr, "components/control-channel/src/control_api.cpp"},
      {"POST", "/v1/agent/control/messages", {{"messages", json::array()}}, "components/control-channel/src/control_api.cpp"},
      {"GET", "/v1/agent/games/" + std::string(kDemoGameId) + "/config", nullptr,
       "components/control-channel/src/config_fetch.cpp"},
      {"POST", "/v1/agent/games/resolve", {{"api_key", kDemoGameKey}}, "app/local_api/adapters/resolver_http.cpp"},
      {"POST", "/v1/ingest/batches", batch_document("0190a8b2-0000-7000-8000-0000000000b1", kLive, true),
       "app/ingest/services/api_transport.cpp", Sent::Gzip},
      {"GET", std::string("/v1/metrics/lives/") + kLive, nullptr, "app/platform/cloud/metrics_api.hpp"},
      {"GET", "/v1/metrics/lives?observer=all", nullptr, "app/metrics/services/lives_service.cpp"},
      {"GET", "/v1/metrics/lives?observer=all&cursor=4", nullptr, "app/metrics/services/lives_service.cpp"},
      {"GET", metrics_live("/minutes"), nullptr, "app/metrics/services/detail_service.cpp"},
      {"GET", metrics_live("/top-gifters?cursor=5"), nullptr, "app/metrics/services/detail_service.cpp"},
      {"GET", metrics_live("/games"), nullptr, "app/metrics/services/detail_service.cpp"},
      {"GET", "/v1/metrics/games", nullptr, "app/metrics/commands/analytics_commands.cpp"},
      {"GET", "/v1/metrics/compare?kind=lives&live_ids=" + std::string(kSeededLive) + "," + kSeededLive2 +
       "&include_minutes=true", nullptr, "app/metrics/commands/analytics_commands.cpp"},
      {"GET", "/v1/metrics/compare?kind=games&game_ids=" + std::string(kDemoGameId) + "," + kDemoRobloxGameId +
       "&observer=all", nullptr, "app/metrics/commands/analytics_commands.cpp"},
      {"GET", "/v1/metrics/live-now", nullptr, "app/metrics/commands/live_now_commands.cpp"},
      {"GET", "/v1/metrics/export.csv?dataset=lives", nullptr, "app/metrics/commands/export_commands.cpp"},
      {"GET", metrics_live("/export.csv?dataset=top_gifters"), nullptr, "app/metrics/commands/export_commands.cpp"},
      {"PUT", std::string("/v1/live-profiles/") + kProfile, {{"expected_version", 0}, {"profile", {{"name", "Demo"}}}},
       "app/platform/cloud/json_endpoint.cpp"},
      {"GET", "/v1/live-profiles", nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"GET", std::string("/v1/live-profiles/") + kProfile, nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"DELETE", std::string("/v1/live-profiles/") + kProfile + "?expected_version=1", nullptr,
       "app/platform/cloud/json_endpoint.cpp"},
      {"GET", "/v1/games", nullptr, "app/platform/cloud/games_api.hpp"},
      {"GET", "/v1/games?platform=web", nullptr, "app/platform/cloud/games_api.hpp"},
      {"GET", game(""), nullptr, "app/platform/cloud/games_api.hpp, json_endpoint.cpp"},
      {"GET", game("/actions"), nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"GET", game("/config"), nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"GET", game("/templates"), nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"POST", game("/config/validate"), {{"rules", json::array()}}, "app/platform/cloud/json_endpoint.cpp"},
      {"POST", game("/preview"), {{"rules", json::array()}, {"event", {{"type", "gift"}}}},
       "app/platform/cloud/json_endpoint.cpp"},
      {"PUT", game("/config"), {{"expected_config_version", 1}, {"rules", json::array()}},
       "app/platform/cloud/json_endpoint.cpp"},
      {"POST", game("/config/reset"), {{"expected_config_version", 2}}, "app/platform/cloud/json_endpoint.cpp"},
      {"POST", game("/test-event"), {{"event", {{"type", "gift"}}}}, "app/platform/cloud/json_endpoint.cpp"},
      {"GET", game("/controls"), nullptr, "app/controls/repositories/controls_http.cpp"},
      {"PUT", game("/controls/values"), {{"values", {{"jump_height", 5}}}}, "app/controls/repositories/controls_http.cpp"},
      {"GET", "/v1/account/game-sessions", nullptr, "app/platform/cloud/games_api.hpp"},
      {"GET", "/v1/account/game-sessions?game_id=" + std::string(kDemoGameId) + "&cursor=2", nullptr,
       "app/platform/cloud/games_api.hpp"},
      {"GET", std::string("/v1/games/") + kDemoRobloxGameId, nullptr, "app/platform/cloud/games_api.hpp"},
      {"GET", "/v1/gifts?region=all", nullptr, "app/platform/cloud/json_endpoint.cpp"},
      {"GET", "/v1/agent/roblox/mailboxes", nullptr, "app/platform/cloud/roblox_api.hpp"},
      {"GET", "/v1/media/avatars/default.png", nullptr, "components/tiktok-decoder/src/normalizer.cpp"},
      {"GET", "/v1/media/gifts/5655.png", nullptr, "components/tiktok-decoder/src/normalizer.cpp"},
      {"GET", "/v1/agent/download", nullptr, "app/shell/commands/app_open_url.cpp"},
      {"GET", "/v1/agent/releases/linux/x86_64/0.1.44153", nullptr, "app/shell/config/app_config.hpp"},
      {"GET", "/v1/agent/releases/latest.json", nullptr, "app/updates/services/probe.hpp"},
      {"GET", "/v1/agent/update-policy", nullptr, "app/updates/services/policy_http.hpp"},
      {"GET", "/v1/voice/catalog", nullptr, "app/voice/catalog_source.hpp"},
      {"POST", "/v1/auth/password/change", {{"current_password", kDemoPassword}, {"new_password", kDemoPassword}},
       "app/platform/cloud/account_api.hpp", Sent::Fresh},
      {"POST", "/v1/auth/logout", {{"scope", "session"}}, "app/platform/cloud/account_api.hpp", Sent::Fresh},
      {"DELETE", "/v1/account", password, "app/platform/cloud/account_api.hpp", Sent::Fresh},
  };
}

TEST(RouteTable, EveryRouteTheAgentCallsIsServedToASignedInSession) {
  // One cloud for the whole table: what a row changes stays changed for the rows after it.
  const SignedInStandins cloud;
  for (const Call& call : agent_calls()) {
    // Adds the method, the target and the agent's source file to each failure inside this round of
    // the loop, which would otherwise not tell which row failed.
    SCOPED_TRACE(std::string(call.method) + " " + call.target + " (" + call.from + ")");
    // Fresh rows sign in again because their call ends or changes the session it is sent on.
    // Logging out on the shared session would leave the deletion after it without a valid token.
    const Session session = call.sent == Sent::Fresh ? cloud.sign_in() : cloud.session();
    // An upgrade is held to exactly 101, since another status means that no control channel was
    // opened. The row is then done, as it has no body and no plain exchange to check.
    if (call.sent == Sent::WebSocket) {
      EXPECT_EQ(upgrade(cloud.cloud_url(), call.target, session.access_token), 101u);
      continue;
    }
    // The token goes with every plain exchange, even to routes such as "/healthz" or the login, so
    // a route must also accept a request that carries one.
    Ask ask{call.method, call.target, {}, session.access_token, {}};
    if (!call.body.is_null()) {
      std::string body = call.body.dump();
      // The table is built without a session at hand, so the refresh token is put in here, in the
      // dumped text. The search includes the angle brackets and therefore passes over the key:
      // {"refresh_token":"<refresh_token>"} changes only in its value. The token is inserted
      // without JSON escaping, so it must not contain quotes or backslashes.
      if (const auto at = body.find("<refresh_token>"); at != std::string::npos) {
        body.replace(at, std::string_view("<refresh_token>").size(), session.refresh_token);
      }
      // Compression comes after the replacement, because the placeholder could not be found in the
      // compressed bytes. The Content-Encoding header below hangs on the same condition, and the
      // two must stay together for the server to decode the body.
      ask.body = call.sent == Sent::Gzip ? gzip(body) : body;
      ask.headers.emplace_back("Content-Type", "application/json");
      if (call.sent == Sent::Gzip) ask.headers.emplace_back("Content-Encoding", "gzip");
    }
    const Exchange answer = send(cloud.cloud_url(), ask);
    // A 404 can come from an unknown path as well as from a known one whose record does not exist,
    // so rows naming a live, profile or game need that record to be there by their turn. A 409 or
    // 422 passes, as it shows that the route was reached.
    EXPECT_NE(answer.status, 404u) << answer.body;
    // Also catches a row that ended the shared session without being marked Fresh: the rows after
    // it would then fail here.
    EXPECT_NE(answer.status, 401u) << "a signed-in session is refused: " << answer.body;
  }
}

}  // namespace
}  // namespace route_table_test
}  // namespace qv::testing::standins
