// What the agent relies on in the stand-in cloud beyond a route being there: the control channel's
// hello and heartbeat over a real WebSocket and over long polls, ingest batches kept and counted
// once, the live profiles' versions, the demo game's key, the agent state's flags and ETag, and the
// updates' newest release, announcement, policy and 426 answers.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "games_standin.hpp"
#include "signed_in_standins.hpp"

namespace qv::testing::standins {
namespace cloud_flows_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using nlohmann::json;

json envelope(const std::string& type, json data) {
  return {{"v", 1}, {"type", type}, {"id", "0190a8b2-0000-7000-8000-000000000e01"}, {"data", std::move(data)}};
}

// A blocking client of the control channel for one connection. Its calls run on the test's thread
// and throw on a failure, so a test needs no callbacks, but a message that never comes leaves the
// read waiting.
class ControlSocket {
 public:
  ControlSocket(const std::string& base_url, const std::string& token) : ws_(io_) {
    const auto port = static_cast<std::uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1)));
    ws_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Set before the handshake, which sends the upgrade request; set later, the token would miss
    // it.
    ws_.set_option(beast::websocket::stream_base::decorator(
        [token](beast::websocket::request_type& request) { request.set("Authorization", "Bearer " + token); }));
    // Throws when the server declines the upgrade, which the forged-token check relies on.
    ws_.handshake("127.0.0.1", "/v1/agent/control");
  }
  // Takes the next message as the answer, so it suits messages that get one and needs earlier
  // pushes to have been read; otherwise it returns a push or waits.
  json ask(const json& message) {
    ws_.write(asio::buffer(message.dump()));
    return next();
  }
  // Reads one whole message, however many frames it came in; a new buffer each time keeps messages
  // apart.
  json next() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return json::parse(beast::buffers_to_string(buffer.data()));
  }

 private:
  // Declared before the stream, which is built on it and has to be destroyed first.
  asio::io_context io_;
  beast::websocket::stream<beast::tcp_stream> ws_;
};

// Goes through the channel twice, first over the socket and then as posted messages and a poll,
// because both ways have to answer a hello.
TEST(ControlStandin, TheHelloAndEachHeartbeatAreAnsweredOnTheWebSocketAndOverLongPolls) {
  const SignedInStandins cloud;
  const json expected_versions = {{kDemoGameId, 1}};
  ControlSocket socket(cloud.cloud_url(), cloud.session().access_token);
  const json hello = socket.ask(envelope("hello", {{"agent_version", "0.1.44153"}, {"live", nullptr},
                                                  {"config_versions", json::object()}}));
  EXPECT_EQ(hello["type"], "hello");
  EXPECT_EQ(hello["v"], 1);
  EXPECT_EQ(hello["data"]["config_versions"], expected_versions);
  EXPECT_EQ(hello["data"]["roblox_sessions"], (json::array({{{"session_id", "rbx-demo-1"}, {"game_id", kDemoRobloxGameId},
                                                             {"roblox_user_id", "261"}, {"selected_by", "first_joined"}}})));
  // Only the first four characters, the year, are compared, since the exact time moves between the
  // two readings.
  EXPECT_EQ(hello["data"]["server_time"].get<std::string>().substr(0, 4), now_text().substr(0, 4))
      << "the server's clock, not a fixed one: the agent measures its skew against it";
  const json ack = socket.ask(envelope("summary", {{"counters", nullptr}, {"game_ids", json::array()}, {"live_id", nullptr}}));
  EXPECT_EQ(ack["type"], "summary.ack");
  EXPECT_EQ(ack["data"]["config_versions"], expected_versions);
  // One connection with two received messages shows that both asks went over the same socket and
  // were recorded.
  const auto seen = cloud.standins().cloud().control().websocket().connections();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].received.size(), 2u);

  // Two messages go in and one answer comes back in the same response, so the poll that follows
  // finds an empty list.
  const Exchange posted = cloud.with_session({"POST", "/v1/agent/control/messages",
                                        json{{"messages", {envelope("hello", {{"agent_version", "0.1.44153"}}),
                                                           envelope("live.started", {{"live_id", "x"}})}}}.dump(), {}, {}});
  ASSERT_EQ(posted.status, 200u) << posted.body;
  ASSERT_EQ(posted.json()["messages"].size(), 1u) << "a lifecycle report needs no answer";
  EXPECT_EQ(posted.json()["messages"][0]["type"], "hello");
  EXPECT_EQ(cloud.with_session({"GET", "/v1/agent/control/poll?wait=0", {}, {}, {}}).json(), (json{{"messages", json::array()}}));

  EXPECT_EQ(send(cloud.cloud_url(), {"GET", "/v1/agent/control/poll?wait=0", {}, "forged", {}}).status, 401u);
  // The refusal surfaces as the exception of the constructor's handshake.
  EXPECT_THROW(ControlSocket(cloud.cloud_url(), "forged"), boost::system::system_error) << "the upgrade is refused";
}

// Follows one extra session from start to end, with batches posted between, and checks the pushes,
// the mailbox list and the counters against each other.
TEST(RobloxStandin, PairingsReachTheControlChannelAndBatchesFillTheMailboxesItLists) {
  SignedInStandins cloud;
  RobloxStandin& roblox = cloud.standins().cloud().roblox();
  ControlSocket socket(cloud.cloud_url(), cloud.session().access_token);
  // The hello's answer has to be read here, or next would return it in place of the session push.
  static_cast<void>(socket.ask(envelope("hello", {{"agent_version", "0.1.44153"}, {"live", nullptr}})));
  const std::string other = "0190a8b2-0000-7000-8000-00000000bb02";
  roblox.start_session({other, "Torre", "rbx-2", "156", "private_server_owner"});
  const json started = socket.next();
  EXPECT_EQ(started["type"], "roblox.session.started");
  EXPECT_EQ(started["data"]["game_id"], other);
  // The demo's own session plus the one just started.
  EXPECT_EQ(socket.ask(envelope("summary", {{"live_id", nullptr}}))["data"]["roblox_sessions"].size(), 2u);

  const auto post = [&](const std::string& body) {
    return cloud.with_session({"POST", "/v1/agent/roblox/events", body, {}, {{"Content-Type", "application/json"}}});
  };
  const std::string body = std::string(R"({"game_id":")") + kDemoRobloxGameId +
                           R"(","live_id":"0190a8b2-0000-7000-8000-0000000000aa","events":[{"id":"e1"},{"id":"e2"}]})";
  const Exchange taken = post(body);
  ASSERT_EQ(taken.status, 200u) << taken.body;
  const json report = taken.json()["mailbox"];
  EXPECT_EQ(report["pending_events"], 2);
  // An event such as {"id":"e1"} is 11 bytes, so two make 22: the brackets and the comma between
  // them are not counted.
  EXPECT_EQ(report["pending_bytes"], 22);
  EXPECT_TRUE(report["ack"].get<std::string>().ends_with("-1"));
  // Applies to the next batch alone: the one after it gets a 403 of its own, not another 429.
  roblox.line_up({429, "RATE_LIMITED", 1500});
  const Exchange limited = post(body);
  EXPECT_EQ(limited.status, 429u);
  EXPECT_EQ(limited.json()["error"]["retry_after_ms"], 1500);
  EXPECT_EQ(post(R"({"game_id":"0190a8b2-0000-7000-8000-00000000bb09","live_id":"l","events":[]})").status, 403u);
  // The game id has the wrong type and the other fields are missing, so this body is not readable
  // and does not count among the kept batches below.
  EXPECT_EQ(post(R"({"game_id":1})").status, 422u);
  // The accepted batch, the 429 and the 403 make three.
  ASSERT_EQ(roblox.batches().size(), 3u) << "every readable batch is kept, refused ones too";
  EXPECT_EQ(roblox.batches()[0].body, body);

  roblox.end_session(other);
  EXPECT_EQ(socket.next()["type"], "roblox.session.ended");
  // The ended session's mailbox stays in the list, inactive and with an end time. The demo game
  // still has 2 pending events, so the batch refused with 429 added none.
  const json listed = cloud.with_session({"GET", "/v1/agent/roblox/mailboxes", {}, {}, {}}).json()["mailboxes"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["game_id"], kDemoRobloxGameId);
  EXPECT_EQ(listed[0]["pending_events"], 2);
  EXPECT_EQ(listed[0]["live_id"], "0190a8b2-0000-7000-8000-0000000000aa");
  EXPECT_EQ(listed[0]["session"]["roblox_user_id"], "261");
  EXPECT_FALSE(listed[1]["active"].get<bool>());
  EXPECT_TRUE(listed[1]["session"].is_null());
  EXPECT_TRUE(listed[1].contains("ended_at"));

  // Failing is switched on for the mailbox list, so the same request that worked above now gets
  // 503.
  EXPECT_EQ(send(cloud.cloud_url(), {"POST", "/_standin/roblox/mailboxes", R"({"failing":true})", {}, {}}).status, 200u);
  EXPECT_EQ(cloud.with_session({"GET", "/v1/agent/roblox/mailboxes", {}, {}, {}}).status, 503u);
  // Two list requests, the 503 included; three kept batches; two events, from the accepted batch
  // alone.
  EXPECT_EQ(send(cloud.cloud_url(), {"GET", "/_standin/roblox", {}, {}, {}}).json(),
            (json{{"mailbox_requests", 2}, {"batches", 3}, {"events", 2}}));
}

// Uploads one batch twice, then a final one and two that cannot be read, and compares the kept
// batches with the live's detail.
TEST(IngestStandin, ABatchIsTakenOnceKeptAndSummedIntoItsLivesDetail) {
  const SignedInStandins cloud;
  const std::string live = "0190a8b2-0000-7000-8000-0000000000c2";
  const auto upload = [&](const json& document) {
    return cloud.with_session({"POST", "/v1/ingest/batches", gzip(document.dump()), {},
                         {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}});
  };
  const Exchange first = upload(batch_document("b-1", live, false));
  EXPECT_EQ(first.status, 202u);
  EXPECT_EQ(first.json()["status"], "queued");
  // A repeated batch is reported, not queued again, so a client that lost the first answer may
  // send it once more without doubling the totals.
  EXPECT_EQ(upload(batch_document("b-1", live, false)).json()["status"], "duplicate");
  EXPECT_EQ(upload(batch_document("b-2", live, true)).json()["status"], "queued");

  json unreadable = batch_document("b-3", live, false);
  // The one field changed in the document, so the reported path has to point to it.
  unreadable["schema_version"] = "ingest/v0";
  const Exchange refused = upload(unreadable);
  EXPECT_EQ(refused.status, 422u);
  EXPECT_EQ(refused.json()["error"]["details"], (json{{"reason", "schema"}, {"path", "/schema_version"}}));
  // The header promises gzip and the body is not, which counts as an unreadable batch and not as a
  // server error.
  EXPECT_EQ(cloud.with_session({"POST", "/v1/ingest/batches", "not gzip", {}, {{"Content-Encoding", "gzip"}}}).status, 422u);

  const auto kept = cloud.standins().cloud().ingest().batches();
  // b-1 and b-2; the duplicate and the two refused bodies leave no entry.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].batch_id, "b-1");
  EXPECT_TRUE(kept[1].final);

  // The live counts as ended after its final batch, b-2, and the totals span both kept batches
  // without the duplicate.
  const json detail = cloud.with_session({"GET", "/v1/metrics/lives/" + live, {}, {}, {}}).json();
  EXPECT_EQ(detail["status"], "ended");
  EXPECT_EQ(detail["end_reason"], "user_stopped");
  EXPECT_EQ(detail["totals"]["gifts"], 6);
  EXPECT_EQ(detail["totals"]["diamonds"], 6);
  EXPECT_EQ(detail["totals"]["comments"], 2);
  EXPECT_EQ(detail["gifters"], 1);
  EXPECT_EQ(cloud.with_session({"GET", "/v1/metrics/lives/0190a8b2-0000-7000-8000-0000000000c9", {}, {}, {}}).status, 404u);
  // The body is no valid batch either, so the 401 shows that the session is checked first.
  EXPECT_EQ(send(cloud.cloud_url(), {"POST", "/v1/ingest/batches", gzip("{}"), "forged", {}}).status, 401u);
}

// Walks one profile through its versions: 0 creates it as 1, the next write makes 2, deletion
// keeps 2 on record and a new creation makes 3. A write to an existing profile has to name the
// version it replaces.
TEST(LiveProfilesStandin, WritesReadsAndDeletesFollowTheVersionsTheSyncReliesOn) {
  const SignedInStandins cloud;
  const std::string path = "/v1/live-profiles/p-1";
  const auto put = [&](std::int64_t expected, const char* name) {
    return cloud.with_session({"PUT", path, json{{"expected_version", expected}, {"profile", {{"name", name}}}}.dump(), {}, {}});
  };
  const Exchange created = put(0, "Rosas");
  ASSERT_EQ(created.status, 200u) << created.body;
  // The server adds the id from the path and the version to the document that was sent.
  EXPECT_EQ(created.json()["profile"], (json{{"name", "Rosas"}, {"profile_id", "p-1"}, {"profile_version", 1}}));
  EXPECT_EQ(cloud.with_session({"GET", path, {}, {}, {}}).json()["profile"]["name"], "Rosas");

  // Version 0 asks for a creation, but the profile exists at 1; the details tell the client the
  // current version and that the profile is not deleted.
  const Exchange stale = put(0, "Otra");
  EXPECT_EQ(stale.status, 409u);
  EXPECT_EQ(stale.json()["error"]["code"], "LIVE_PROFILE_VERSION_CONFLICT");
  EXPECT_EQ(stale.json()["error"]["details"], (json{{"server_version", 1}, {"deleted", false}}));
  EXPECT_EQ(put(1, "Rosas 2").json()["profile"]["profile_version"], 2);
  // The list holds ids and versions without the documents, enough to see which profiles changed.
  EXPECT_EQ(cloud.with_session({"GET", "/v1/live-profiles", {}, {}, {}}).json(),
            (json{{"items", {{{"profile_id", "p-1"}, {"profile_version", 2}}}}}));

  // The profile is at 2 by now, so 1 is stale and deletes nothing; the next line names 2 and
  // succeeds.
  EXPECT_EQ(cloud.with_session({"DELETE", path + "?expected_version=1", {}, {}, {}}).status, 409u);
  EXPECT_EQ(cloud.with_session({"DELETE", path + "?expected_version=2", {}, {}, {}}).status, 200u);
  EXPECT_EQ(cloud.with_session({"GET", path, {}, {}, {}}).json()["error"]["code"], "LIVE_PROFILE_NOT_FOUND");
  EXPECT_EQ(cloud.with_session({"DELETE", path + "?expected_version=2", {}, {}, {}}).status, 404u);
  EXPECT_EQ(cloud.with_session({"GET", "/v1/live-profiles", {}, {}, {}}).json()["items"], json::array());
  // The deletion is remembered with its version, so a client still holding version 2 learns that
  // the profile is gone and cannot bring it back by a plain save.
  EXPECT_EQ(put(2, "Vieja").json()["error"]["details"], (json{{"server_version", 2}, {"deleted", true}}));
  // Counting goes on from the deleted version, 2 to 3; a restart at 1 could match the version of
  // an old copy.
  EXPECT_EQ(put(0, "Nueva").json()["profile"]["profile_version"], 3) << "a deleted profile comes back at a later version";
  EXPECT_EQ(cloud.standins().cloud().live_profiles().profiles().at("p-1").document["name"], "Nueva");
}

// Exchanges the key for a game id, then fetches configurations with their tags and saves one to
// see its tag go stale.
TEST(GamesStandin, TheDemoKeyResolvesToTheDemoGameWhoseConfigurationCarriesAnETag) {
  const SignedInStandins cloud;
  const auto resolve = [&](const char* key) {
    return cloud.with_session({"POST", "/v1/agent/games/resolve", json{{"api_key", key}}.dump(), {}, {}});
  };
  const Exchange resolved = resolve(kDemoGameKey);
  ASSERT_EQ(resolved.status, 200u) << resolved.body;
  EXPECT_EQ(resolved.json()["game_id"], kDemoGameId);
  EXPECT_EQ(resolved.json()["platform"], "web");
  // The prefix is the key's first 12 characters.
  EXPECT_EQ(resolved.json()["key_prefix"], std::string(kDemoGameKey).substr(0, 12));
  EXPECT_EQ(resolve("qvn_live_0000000000000000000000000000000").json()["error"]["code"], "GAME_API_KEY_INVALID");
  EXPECT_EQ(resolve("qvn_live_0000000000000000000000000000000").status, 401u);

  const std::string config_path = "/v1/agent/games/" + std::string(kDemoGameId) + "/config";
  const Exchange config = cloud.with_session({"GET", config_path, {}, {}, {}});
  ASSERT_EQ(config.status, 200u);
  EXPECT_EQ(config.json()["config"]["schema"], "config/v1");
  EXPECT_EQ(config.json()["config_version"], 1);
  // Checked before use: with an empty tag the 304 below would say nothing about the configuration.
  ASSERT_FALSE(config.header("ETag").empty());
  EXPECT_EQ(cloud.with_session({"GET", config_path, {}, {}, {{"If-None-Match", config.header("ETag")}}}).status, 304u);
  EXPECT_EQ(cloud.with_session({"GET", "/v1/agent/games/0190a8b2-0000-7000-8000-0000000000ff/config", {}, {}, {}}).status, 404u);

  // The Roblox game paired with the demo live has a default configuration of its own.
  const std::string roblox_path = "/v1/agent/games/" + std::string(kDemoRobloxGameId) + "/config";
  const Exchange roblox = cloud.with_session({"GET", roblox_path, {}, {}, {}});
  ASSERT_EQ(roblox.status, 200u);
  EXPECT_EQ(roblox.json()["game_id"], kDemoRobloxGameId);
  EXPECT_EQ(roblox.json()["config"]["rules"], json::array());
  EXPECT_EQ(cloud.with_session({"GET", roblox_path, {}, {}, {{"If-None-Match", roblox.header("ETag")}}}).status, 304u);

  // Saving names version 1, the current one, and moves it to 2; the old tag then no longer matches
  // and the full body returns.
  const Exchange saved = cloud.with_session({"PUT", "/v1/games/" + std::string(kDemoGameId) + "/config",
                                            json{{"expected_config_version", 1}, {"rules", json::array()}}.dump(), {}, {}});
  EXPECT_EQ(saved.status, 200u) << saved.body;
  const Exchange changed = cloud.with_session({"GET", config_path, {}, {}, {{"If-None-Match", config.header("ETag")}}});
  EXPECT_EQ(changed.status, 200u) << "a saved configuration is a new copy";
  EXPECT_EQ(changed.json()["config_version"], 2);
}

TEST(CloudStandin, TheAgentStateTurnsLiveActionsOnAndAnswersItsETagWithNotModified) {
  const SignedInStandins cloud;
  const Exchange state = cloud.with_session({"GET", "/v1/agent/state", {}, {}, {}});
  ASSERT_EQ(state.status, 200u);
  // Compared as a whole object, so a flag added to the state has to be added here too; the flags
  // of the other route are checked by name and may grow.
  EXPECT_EQ(state.json()["flags"], (json{{"live_actions", true}, {"overlays", true}, {"overlays_beta", false}}));
  EXPECT_EQ(cloud.with_session({"GET", "/v1/agent/state", {}, {}, {{"If-None-Match", state.header("ETag")}}}).status, 304u);
  const json flags = cloud.with_session({"GET", "/v1/flags/me", {}, {}, {}}).json()["flags"];
  for (const char* name : {"observer_mode", "rules_editor", "rule_test_event", "games_web", "tiktok_manual_account"}) {
    EXPECT_EQ(flags[name], true) << name;
  }
  EXPECT_EQ(flags["email_verification_required"], false);
  EXPECT_EQ(flags["games_gta"], false) << "the demo user's GTA V games stay hidden";
}

TEST(GamesStandin, TheCatalogueHasAGameOfEachPlatformAndTheSessionsComeInPages) {
  const SignedInStandins cloud;
  const json all = cloud.with_session({"GET", "/v1/games", {}, {}, {}}).json();
  std::vector<std::string> platforms;
  for (const json& game : all["items"]) platforms.push_back(game["platform"]);
  // The order is compared as well, so the catalogue has to list the platforms in this sequence.
  EXPECT_EQ(platforms, (std::vector<std::string>{"roblox", "gta", "web"}));
  EXPECT_EQ(cloud.with_session({"GET", "/v1/games?platform=gta", {}, {}, {}}).json()["items"].size(), 1u);
  const json roblox = cloud.with_session({"GET", std::string("/v1/games/") + kDemoRobloxGameId, {}, {}, {}}).json();
  EXPECT_EQ(roblox["play_url"], "https://www.roblox.com/games/920587237/Demo-Obby");

  std::vector<std::string> seen;
  std::string cursor;
  // Follows the cursors as a client would. The bound of five pages ends the loop if the cursor
  // never becomes null; if the sessions come to need more pages, the count below fails and the
  // bound must grow.
  for (int page = 0; page < 5; ++page) {
    const std::string target = "/v1/account/game-sessions" + (cursor.empty() ? "" : "?cursor=" + cursor);
    const json answer = cloud.with_session({"GET", target, {}, {}, {}}).json();
    EXPECT_LE(answer["items"].size(), kSessionsPageSize);
    for (const json& item : answer["items"]) seen.push_back(item["game_session_id"]);
    // seen.front() is the first item of the first page, so later pages must go on naming the same
    // active session.
    EXPECT_EQ(answer["active"]["game_session_id"], seen.front());
    if (answer["next_cursor"].is_null()) break;
    cursor = answer["next_cursor"];
  }
  // The count shows that no session is lost between pages, and the set in the next check that none
  // comes twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDemoSessionCount));
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());

  const json roblox_only = cloud.with_session({"GET", std::string("/v1/account/game-sessions?game_id=") +
                                                          kDemoRobloxGameId, {}, {}, {}}).json();
  ASSERT_FALSE(roblox_only["items"].empty());
  for (const json& item : roblox_only["items"]) EXPECT_EQ(item["game"]["game_id"], kDemoRobloxGameId);
  // The unfiltered list has an active session, so the filter applies to this field as well as to
  // the items.
  EXPECT_TRUE(roblox_only["active"].is_null());
}

// Below the 0.1.45000 that the gate test enforces, and above the first minimum, 0.1.0.
constexpr const char* kOldAgent = "Quorvane-Agent/0.1.44153";

// Sends no session token: the controls under "/standins/" are open routes and lie outside the
// gated paths, so they keep working whatever minimum a test enforces.
Exchange put_control(const SignedInStandins& cloud, const std::string& target, const json& body) {
  return send(cloud.cloud_url(), {"PUT", target, body.dump(), {}, {{"Content-Type", "application/json"}}});
}

TEST(UpdatesStandin, TheNewestReleaseAnswersItsETagWithNotModifiedUntilTheAnnouncementPublishesTheNewerAgent) {
  const SignedInStandins cloud;
  const Exchange first = send(cloud.cloud_url(), {"GET", "/v1/agent/releases/latest.json", {}, {}, {}});
  ASSERT_EQ(first.status, 200u);
  EXPECT_EQ(first.json(), (json{{"version", "0.1.0"}})) << "nothing newer than any agent until it is announced";
  const std::string etag = first.header("ETag");
  ASSERT_FALSE(etag.empty());
  // Kept to be sent twice: before the announcement it gets 304, after it 200 with the new version.
  const Ask again{"GET", "/v1/agent/releases/latest.json", {}, {}, {{"If-None-Match", etag}}};
  EXPECT_EQ(send(cloud.cloud_url(), again).status, 304u);

  ControlSocket socket(cloud.cloud_url(), cloud.session().access_token);
  // Said before the announcement, so that the connection is established and the hello's answer is
  // out of the way when the push is read.
  EXPECT_EQ(socket.ask(envelope("hello", {{"agent_version", "0.1.44153"}}))["type"], "hello");
  ASSERT_EQ(send(cloud.cloud_url(), {"POST", "/standins/releases/announce", {}, {}, {}}).status, 200u);
  const json pushed = socket.next();
  EXPECT_EQ(pushed["type"], "agent.update_available");
  EXPECT_EQ(pushed["data"], (json{{"version", kUpdateVersion}, {"pub_date", "2026-03-01T12:00:00Z"}}));

  const Exchange announced = send(cloud.cloud_url(), again);
  ASSERT_EQ(announced.status, 200u) << "the old ETag names the old release";
  EXPECT_EQ(announced.json(), (json{{"version", kUpdateVersion}}));
  EXPECT_NE(announced.header("ETag"), etag);
  EXPECT_EQ(send(cloud.cloud_url(), {"GET", "/v1/agent/releases/latest.json", {}, {}, {{"If-None-Match", announced.header("ETag")}}})
                .status,
            304u);
}

// Reads the policy in two places, its own route and the agent state, because a change has to show
// in both and move the state's version.
TEST(UpdatesStandin, TheUpdatePolicyReachesThePolicyRouteAndTheAgentStateUnderANewVersion) {
  const SignedInStandins cloud;
  const auto policy = [&] { return send(cloud.cloud_url(), {"GET", "/v1/agent/update-policy", {}, {}, {}}); };
  EXPECT_EQ(policy().json(), (json{{"min_supported_version", "0.1.0"}})) << "no agent is under a mandatory update";
  const Exchange state = cloud.with_session({"GET", "/v1/agent/state", {}, {}, {}});
  // The state writes a missing latest version as null, where the policy route leaves the field
  // out.
  EXPECT_EQ(state.json()["update_policy"], (json{{"min_supported_version", "0.1.0"}, {"latest_version", nullptr}}));
  EXPECT_EQ(state.json()["state_version"], "demo-1");

  // In turn: no minimum, a letter before the number, a number in place of text, and a good minimum
  // beside an unreadable latest version. The last shows that nothing is stored unless both fields
  // pass.
  for (const json& refused : {json::object(), json{{"min_supported_version", "v0.1.45000"}},
                              json{{"min_supported_version", 45000}},
                              json{{"min_supported_version", "0.1.45000"}, {"latest_version", "latest"}}}) {
    EXPECT_EQ(put_control(cloud, "/standins/update-policy", refused).status, 400u) << refused.dump();
  }
  EXPECT_EQ(policy().json(), (json{{"min_supported_version", "0.1.0"}})) << "a refused policy changes nothing";

  const json required = {{"min_supported_version", "0.1.45000"}, {"latest_version", "0.1.46000"}};
  ASSERT_EQ(put_control(cloud, "/standins/update-policy", required).status, 200u);
  EXPECT_EQ(policy().json(), required);
  const Exchange changed = cloud.with_session({"GET", "/v1/agent/state", {}, {}, {{"If-None-Match", state.header("ETag")}}});
  ASSERT_EQ(changed.status, 200u) << "a new policy is a new agent state";
  EXPECT_EQ(changed.json()["update_policy"], required);
  EXPECT_NE(changed.json()["state_version"], state.json()["state_version"]);
  EXPECT_EQ(cloud.with_session({"GET", "/v1/agent/state", {}, {}, {{"If-None-Match", changed.header("ETag")}}}).status,
            304u);

  // The body replaces the whole policy, so leaving out the latest version clears the 0.1.46000 set
  // above.
  ASSERT_EQ(put_control(cloud, "/standins/update-policy", {{"min_supported_version", "0.1.45000"}}).status, 200u);
  EXPECT_EQ(policy().json(), (json{{"min_supported_version", "0.1.45000"}})) << "a policy without a latest version";
}

// Takes the gate through its switches: a minimum set but not enforced, enforced, raised while
// enforced and turned off again, with an older agent, one at the minimum and a caller that names
// no version.
TEST(UpdateGate, AnEnforcedMinimumAnswersOlderAgents426AndLeavesThemTheWayToUpdate) {
  const SignedInStandins cloud;
  const std::string token = cloud.session().access_token;
  // Returns the whole exchange despite its name. An empty agent leaves the header out.
  const auto status = [&](const std::string& method, const std::string& target, const std::string& agent) {
    Ask ask{method, target, {}, token, {}};
    if (!agent.empty()) ask.headers.emplace_back("User-Agent", agent);
    return send(cloud.cloud_url(), ask);
  };
  ASSERT_EQ(put_control(cloud, "/standins/update-policy", {{"min_supported_version", "0.1.45000"}}).status, 200u);
  EXPECT_EQ(status("GET", "/v1/flags/me", kOldAgent).status, 200u) << "a minimum alone is not enforced";
  // Text is no boolean, so the flag stays off.
  EXPECT_EQ(put_control(cloud, "/standins/flags/update_required", {{"enabled", "yes"}}).status, 400u);
  ASSERT_EQ(put_control(cloud, "/standins/flags/update_required", {{"enabled", true}}).status, 200u);

  const Exchange refused = status("GET", "/v1/flags/me", kOldAgent);
  EXPECT_EQ(refused.status, 426u);
  EXPECT_EQ(refused.json(), (json{{"error",
                                   {{"code", "AGENT_UPDATE_REQUIRED"},
                                    {"details", {{"min_supported_version", "0.1.45000"}}},
                                    {"retry_after_ms", nullptr}}}}));
  EXPECT_EQ(status("GET", "/v1/agent/state", kOldAgent).status, 426u);
  // The body is empty, yet the answer is 426: the gate comes before the check of what was sent.
  EXPECT_EQ(status("POST", "/v1/auth/refresh", kOldAgent).status, 426u);
  EXPECT_EQ(status("GET", "/v1/games", kOldAgent).status, 426u);
  // The WebSocket upgrade is refused with the same status in place of 101.
  EXPECT_EQ(upgrade(cloud.cloud_url(), "/v1/agent/control", token, {{"User-Agent", kOldAgent}}), 426u);

  // Only 426 is ruled out, as the targets may differ in what they answer. "/v1/agent/download"
  // would count as gated by its path, so it stays open only while nothing there asks the gate.
  for (const std::string target : {"/v1/agent/releases/linux/x86_64/0.1.44153", "/v1/agent/releases/latest.json",
                                   "/v1/agent/update-policy", "/healthz", "/v1/agent/download"}) {
    EXPECT_NE(status("GET", target, kOldAgent).status, 426u) << target << " stays open to an outdated agent";
  }
  // The minimum is inclusive: 0.1.45000 equals it and passes.
  EXPECT_EQ(status("GET", "/v1/flags/me", "Quorvane-Agent/0.1.45000").status, 200u);
  EXPECT_EQ(status("GET", "/v1/flags/me", "").status, 200u) << "a caller that names no agent version passes";
  EXPECT_EQ(upgrade(cloud.cloud_url(), "/v1/agent/control", token, {{"User-Agent", "Quorvane-Agent/0.1.45000"}}), 101u);

  ASSERT_EQ(put_control(cloud, "/standins/update-policy", {{"min_supported_version", "0.1.46000"}}).status, 200u);
  // The same agent passed while the minimum was 0.1.45000; the policy change alone refuses it,
  // with no second switch of the flag.
  const Exchange raised = status("GET", "/v1/flags/me", "Quorvane-Agent/0.1.45000");
  EXPECT_EQ(raised.status, 426u) << "the enforced minimum follows the policy";
  EXPECT_EQ(raised.json()["error"]["details"]["min_supported_version"], "0.1.46000");

  // Turning the flag off clears the gate's minimum but not the policy, which stays at 0.1.46000.
  ASSERT_EQ(put_control(cloud, "/standins/flags/update_required", {{"enabled", false}}).status, 200u);
  EXPECT_EQ(status("GET", "/v1/flags/me", kOldAgent).status, 200u);
}

}  // namespace
}  // namespace cloud_flows_test
}  // namespace qv::testing::standins
