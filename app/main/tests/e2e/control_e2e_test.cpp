// The real quorvane-agent, headless, with the fake cloud's control WebSocket: the channel opens at
// login with the hello exchange and says so on "control://status", the lives an earlier run left
// open are reported after the hello, the logout closes the channel with 1000 "logout", and another
// user's login wipes the first user's mirrors once.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "tests/e2e/agent_database.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace control_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using qv::testing::WsConnectionRecord;
using Seen = std::vector<WsConnectionRecord>;

std::string type_of(const std::string& envelope) {
  const nlohmann::json parsed = nlohmann::json::parse(envelope, nullptr, false);
  return parsed.is_object() ? parsed.value("type", "") : "";
}

// The number of rows of `table`, -1 when it cannot be counted.
long long rows_of(const fs::path& path, const std::string& table) {
  const std::string count = query_text(path, "SELECT count(*) FROM " + table);
  return count.empty() ? -1 : std::stoll(count);
}

// A live an earlier run left open, with its game session.
constexpr const char* kOpenLive =
    "INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES "
    "('0190a8b2-0000-7000-8000-0000000000aa', 'room', 'host', 0, '2026-01-01T00:00:00.000Z');"
    "INSERT INTO game_sessions (game_session_id, live_id, game_id, platform, started_at) VALUES "
    "('0190a8b2-0000-7000-8000-0000000000bb', '0190a8b2-0000-7000-8000-0000000000aa', "
    "'0190a8b2-0000-7000-8000-00000000000a', 'web', '2026-01-01T00:01:00.000Z');";

class ControlE2e : public ::testing::Test {
 protected:
  ControlE2e() : env_(home_.env(cloud_.base_url())) {
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/agent/state")
        .reply(200, R"({"state_version":"s1","server_time":"t","update_policy":{"min_supported_version":"0.1.0"},)"
                    R"("games":{"version":"g","count":0}})");
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }
  static void sign_in(BridgeSocket& page) {
    const nlohmann::json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
    ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  }
  static void quit(BridgeSocket& page, AgentProcess& agent) {
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }
  // One run that signs u-1 in (the mirrors then belong to u-1) until the hello, and signs out
  // when `sign_out`, so the next run starts without a session.
  void first_run(bool sign_out) {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page));
    ASSERT_TRUE(control_.wait_for([](const Seen& all) { return !all.empty() && !all[0].received.empty(); }));
    if (sign_out) {
      EXPECT_EQ(page.invoke("auth_logout")["ok"], true);
      ASSERT_TRUE(control_.wait_for([](const Seen& all) { return all[0].closed; }));
    }
    quit(page, agent);
  }
  [[nodiscard]] fs::path database() const { return home_.root() / "data" / "Quorvane" / "data" / "agent.db"; }

  qv::testing::FakeCloud cloud_;
  qv::testing::WsEndpoint control_ = cloud_.websocket("/v1/agent/control");
  AgentHome home_{"qv-agent-control-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(ControlE2e, TheChannelOpensAtLoginAndTheLogoutClosesItWithLogout) {
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  const nlohmann::json before = page.invoke("control_status");
  EXPECT_EQ(before["result"], nlohmann::json({{"status", "offline"}, {"retry_in_ms", nullptr}}));

  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  EXPECT_EQ(page.next_event("control://status")["payload"]["status"], "connecting");
  EXPECT_EQ(page.next_event("control://status")["payload"]["status"], "connected_ws");
  const Seen seen = control_.connections();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "Quorvane-Agent/0.1.44153");
  EXPECT_NE(seen[0].header("Authorization").value_or("").find("Bearer "), std::string::npos);
  ASSERT_FALSE(seen[0].received.empty());
  EXPECT_EQ(type_of(seen[0].received[0]), "hello");
  EXPECT_EQ(page.invoke("control_status")["result"]["status"], "connected_ws");

  const nlohmann::json first = page.invoke("state_refresh");
  ASSERT_TRUE(first["ok"].get<bool>()) << first.dump();
  EXPECT_EQ(first["result"]["state_version"], "s1");
  const nlohmann::json second = page.invoke("state_refresh");
  EXPECT_EQ(second["result"]["outcome"], "cooldown") << "a second click within 30 s";
  EXPECT_EQ(page.invoke("state_status")["result"]["state_version"], "s1");

  EXPECT_TRUE(page.invoke("auth_logout")["ok"].get<bool>());
  ASSERT_TRUE(control_.wait_for([](const Seen& all) { return all[0].closed; }));
  EXPECT_EQ(control_.connections()[0].close_code, 1000);
  EXPECT_EQ(control_.connections()[0].close_reason, "logout");
  EXPECT_EQ(page.next_event("control://status")["payload"],
            nlohmann::json({{"status", "offline"}, {"retry_in_ms", nullptr}}));
  quit(page, agent);
}

TEST_F(ControlE2e, ALiveLeftOpenByAnEarlierRunIsReportedAfterTheHello) {
  ASSERT_NO_FATAL_FAILURE(first_run(false));
  ASSERT_NO_FATAL_FAILURE(run_sql(database(), kOpenLive));

  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  ASSERT_TRUE(control_.wait_for([](const Seen& all) { return all.size() >= 2 && all[1].received.size() >= 3; }));
  const std::vector<std::string> received = control_.connections()[1].received;
  EXPECT_EQ(type_of(received[0]), "hello");
  EXPECT_EQ(type_of(received[1]), "game.session.ended");
  EXPECT_EQ(nlohmann::json::parse(received[1])["data"]["ended_at"], "2026-01-01T00:01:00.000Z");
  EXPECT_EQ(type_of(received[2]), "live.ended");
  EXPECT_EQ(nlohmann::json::parse(received[2])["data"]["reason"], "chrome_crashed");
  quit(page, agent);
}

TEST_F(ControlE2e, AnotherUsersLoginWipesTheFourMirrorTablesAndNotifiesOnce) {
  ASSERT_NO_FATAL_FAILURE(first_run(true));
  ASSERT_NO_FATAL_FAILURE(run_sql(
      database(),
      std::string(kOpenLive) +
      "INSERT INTO game_configs (game_id, config_version, etag, is_default, config_json, fetched_at) VALUES "
      "('0190a8b2-0000-7000-8000-00000000000a', 2, '\"e\"', 0, '{}', '2026-01-01T00:00:00.000Z');"
      "INSERT INTO local_api_key_resolutions (key_sha256, game_id, key_id, key_prefix, slug, name, platform, "
      "config_version, resolved_at) VALUES ('aa', '0190a8b2-0000-7000-8000-00000000000a', 'k', 'qv_', 's', 'n', "
      "'web', 2, '2026-01-01T00:00:00.000Z');"));

  nlohmann::json other = nlohmann::json::parse(login_body());
  other["user"]["user_id"] = "u-2";
  other["user"]["email"] = "bea@example.com";
  cloud_.on("POST", "/v1/auth/login").reply(200, other.dump());
  const std::size_t changes_before = lines_with(logs(home_.root()), {"control.owner_changed"});
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page));
    ASSERT_TRUE(control_.wait_for([](const Seen& all) { return all.size() >= 2 && !all[1].received.empty(); }));
    EXPECT_EQ(page.invoke("auth_logout")["ok"], true);
    ASSERT_TRUE(control_.wait_for([](const Seen& all) { return all[1].closed; }));
    quit(page, agent);
  }
  for (const char* table : {"lives", "game_sessions", "game_configs", "local_api_key_resolutions"}) {
    EXPECT_EQ(rows_of(database(), table), 0) << table;
  }
  const Seen seen = control_.connections();
  std::vector<std::string> types;
  for (const std::string& message : seen[1].received) types.push_back(type_of(message));
  EXPECT_EQ(std::count(types.begin(), types.end(), "live.ended"), 0) << "u-1's live is not reported to u-2";
  EXPECT_EQ(lines_with(logs(home_.root()), {"control.owner_changed"}) - changes_before, 1u);
}

}  // namespace
}  // namespace control_e2e_test
}  // namespace qv::app::main::e2e
