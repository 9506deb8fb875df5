// The real quorvane-agent, headless, relaying a live to Roblox games through the stand-in cloud:
// the hello pairs the demo game, the observed live's events reach the events route in batches
// whose bytes are exactly the canonical form of what was captured, a test event pushed by the
// cloud never arrives, a 403 "GAME_NOT_VISIBLE" pauses that game alone while another 403 pauses
// every game, the mailbox view lists the cloud's mailboxes beside the local state, and signing out
// switches the bridge off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standins.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"

namespace qv::app::main::e2e {
namespace roblox_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace standins = qv::testing::standins;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// A heartbeat summary confirms the live at most 30 s after it began.
constexpr milliseconds kBridgeWait{90'000};
const std::string kOtherGame = "0190a8b2-0000-7000-8000-00000000bb02";

// The body a batch of `document`'s game, live and events has when every object lists its keys in
// order and nothing is re-encoded: what the agent must have sent, byte for byte.
std::string canonical_body(const json& document) {
  std::string body = R"({"game_id":)" + document["game_id"].dump() + R"(,"live_id":)" + document["live_id"].dump() +
                     R"(,"events":[)";
  for (std::size_t i = 0; i < document["events"].size(); ++i) {
    if (i > 0) body += ",";
    body += document["events"][i].dump();
  }
  return body + "]}";
}

class RobloxBridgeE2e : public ::testing::Test {
 protected:
  RobloxBridgeE2e() : env_(home_.env(standins_.cloud().base_url())) {
    env_["QV_TIKTOK_BASE_URL"] = standins_.live().base_url();
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }
  // Asks `roblox_bridge_status` until `done` holds or the wait runs out, between asks waiting for
  // the cloud's next request (what changes the status); the last status.
  json status_until(BridgeSocket& page, const std::function<bool(const json&)>& done) {
    const SteadyClock::time_point end = SteadyClock::now() + kBridgeWait;
    const qv::testing::FakeCloud& cloud = standins_.cloud().cloud();
    json status = page.invoke("roblox_bridge_status")["result"];
    while (!done(status) && SteadyClock::now() < end) {
      static_cast<void>(cloud.wait_for_requests(cloud.requests().size() + 1, milliseconds(500)));
      status = page.invoke("roblox_bridge_status")["result"];
    }
    return status;
  }
  bool batches_until(const std::function<bool(const std::vector<standins::RobloxBatch>&)>& done) {
    const SteadyClock::time_point end = SteadyClock::now() + kBridgeWait;
    const qv::testing::FakeCloud& cloud = standins_.cloud().cloud();
    while (!done(standins_.cloud().roblox().batches())) {
      if (SteadyClock::now() >= end) return false;
      static_cast<void>(cloud.wait_for_requests(cloud.requests().size() + 1, milliseconds(1'000)));
    }
    return true;
  }

  standins::Standins standins_{7};
  AgentHome home_{"qv-agent-roblox-e2e"};
  std::map<std::string, std::string> env_;
};

std::string state_of(const json& status, const std::string& game_id) {
  for (const json& game : status["games"]) {
    if (game["game_id"] == game_id) return game["state"];
  }
  return "";
}

TEST_F(RobloxBridgeE2e, TheLiveReachesThePairedGamesUntilTheCloudPausesThemAndSigningOutStopsTheBridge) {
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  EXPECT_EQ(page.invoke("roblox_bridge_status")["result"],
            json({{"enabled", false}, {"live_id", nullptr}, {"live_confirmed", false}, {"games", json::array()}}));
  const json login = page.invoke("auth_login", {{"email", standins::kDemoEmail}, {"password", standins::kDemoPassword}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  json status = status_until(page, [](const json& s) { return s["enabled"] == true && s["games"].size() == 1; });
  ASSERT_EQ(state_of(status, standins::kDemoRobloxGameId), "active") << status.dump();

  const json started = page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", standins_.live().handle()}}}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  ASSERT_TRUE(batches_until([](const auto& batches) { return !batches.empty(); })) << "no batch reached the cloud";
  standins_.cloud().push_control(
      "test.event", {{"game_id", standins::kDemoRobloxGameId},
                     {"event", {{"id", "test:e2e"}, {"type", "comment"}, {"test", true}, {"comment", {{"text", "x"}}}}}});

  auto& roblox = standins_.cloud().roblox();
  roblox.start_session({kOtherGame, "Torre", "rbx-2", "156", "private_server_owner"});
  status = status_until(page, [](const json& s) { return s["games"].size() == 2 && state_of(s, kOtherGame) == "active"; });
  ASSERT_EQ(status["games"].size(), 2U) << status.dump();
  roblox.line_up({403, "GAME_NOT_VISIBLE", std::nullopt, kOtherGame});
  status = status_until(page, [](const json& s) { return state_of(s, kOtherGame) == "paused_inactive"; });
  ASSERT_EQ(state_of(status, kOtherGame), "paused_inactive") << status.dump();
  EXPECT_EQ(state_of(status, standins::kDemoRobloxGameId), "active") << "the other game goes on";
  for (const json& game : status["games"]) {
    if (game["game_id"] == kOtherGame) {
      EXPECT_EQ(game["last_code"], "GAME_NOT_VISIBLE");
    }
  }

  const json view = page.invoke("roblox_bridge_view_refresh")["result"];
  ASSERT_EQ(view["games"].size(), 2U) << view.dump();
  EXPECT_EQ(view["games"][0]["game_id"], standins::kDemoRobloxGameId);
  EXPECT_EQ(view["games"][0]["local_state"], "active");
  EXPECT_GT(view["games"][0]["pending_events"].get<std::uint64_t>(), 0U);
  EXPECT_TRUE(view["games"][0]["ack_at_ms"].is_number()) << view.dump();
  EXPECT_EQ(view["games"][1]["local_state"], "paused_inactive");
  EXPECT_EQ(view["stale"], false);

  roblox.line_up({403, "AGENT_FORBIDDEN", std::nullopt, ""});
  status = status_until(page, [](const json& s) { return state_of(s, standins::kDemoRobloxGameId) == "paused_forbidden"; });
  EXPECT_EQ(state_of(status, standins::kDemoRobloxGameId), "paused_forbidden") << status.dump();
  EXPECT_EQ(state_of(status, kOtherGame), "paused_forbidden") << "a plain 403 pauses every game";
  EXPECT_EQ(status["live_confirmed"], true);

  const std::vector<standins::RobloxBatch> batches = roblox.batches();
  std::size_t events = 0;
  for (const standins::RobloxBatch& batch : batches) {
    const json document = json::parse(batch.body);
    EXPECT_EQ(batch.body, canonical_body(document)) << "re-encoded or reordered on the way";
    EXPECT_EQ(document["live_id"], status["live_id"]);
    for (const json& event : document["events"]) {
      ++events;
      EXPECT_EQ(event["game_id"], document["game_id"]);
      EXPECT_EQ(event["live_id"], document["live_id"]);
      EXPECT_NE(event["id"], "test:e2e") << "a test event reached a game";
      EXPECT_EQ(event["test"], false);
    }
  }
  EXPECT_GT(events, 0U);

  ASSERT_TRUE(page.invoke("auth_logout")["ok"].get<bool>());
  status = status_until(page, [](const json& s) { return s["enabled"] == false; });
  EXPECT_EQ(status, json({{"enabled", false}, {"live_id", nullptr}, {"live_confirmed", false}, {"games", json::array()}}));
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace roblox_e2e_test
}  // namespace qv::app::main::e2e
