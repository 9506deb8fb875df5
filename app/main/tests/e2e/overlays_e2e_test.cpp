// The real quorvane-agent, headless, signed in against the fake cloud, with a fake overlay CDN:
// with the server flag "overlays" on, the overlay list is saved and read back across a restart,
// the package refreshes from the CDN's index at start-up, every change reaches the UI as
// "overlays:changed", and the local API serves a saved overlay's page and snapshot at the address
// its card shows; with the flag off, save and action are refused while list and delete work.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"
#include "tests/e2e/local_http.hpp"

namespace qv::app::main::e2e {
namespace overlays_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// True once the port answers the overlay page shell, asking again for up to 10 s.
bool serving_on(std::uint16_t port) {
  const auto end = std::chrono::steady_clock::now() + milliseconds(10'000);
  while (std::chrono::steady_clock::now() < end) {
    if (local_get(port, "/overlay/1").status == 200) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

std::string agent_state(bool overlays) {
  return std::string(R"({"state_version":"s1","server_time":"t","update_policy":{"min_supported_version":"0.1.0"},)") +
         R"("games":{"version":"g","count":0},"flags":{"overlays":)" + (overlays ? "true" : "false") + "}}";
}

const nlohmann::json kOverlay = {{"id", 0},      {"name", "  Espectadores  "}, {"kind", "viewers"},
                                 {"style", "view-chip"}, {"title", "En directo"}, {"count", 0},
                                 {"accent", " #A1B2C3 "}, {"params", {{"show_unique", true}}}};

class OverlaysE2e : public ::testing::Test {
 protected:
  OverlaysE2e() : env_(home_.env(cloud_.base_url())) {
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    env_["QV_OVERLAY_CDN_BASE_URL"] = cdn_.base_url();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cdn_.on("GET", "/pkg/index.json")
        .reply(200, R"({"schema":"quorvane-overlays-index/v1","api":{"2":{"stable":"1.2.2","beta":"1.2.2"}},)"
                    R"("disabled_kinds":["top_likes"]})");
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }
  // Signs in and waits for the agent state the login fetches.
  static void sign_in(BridgeSocket& page) {
    const nlohmann::json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
    ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
    const nlohmann::json state = page.invoke("state_refresh");
    ASSERT_TRUE(state["ok"].get<bool>()) << state.dump();
    ASSERT_EQ(page.invoke("state_status")["result"]["state_version"], "s1");
  }
  static void quit(BridgeSocket& page, AgentProcess& agent) {
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }

  qv::testing::FakeCloud cloud_;
  qv::testing::FakeCloud cdn_;
  AgentHome home_{"qv-agent-overlays-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(OverlaysE2e, WithTheFlagOnOverlaysAreSavedListedAndKept) {
  cloud_.on("GET", "/v1/agent/state").reply(200, agent_state(true));
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page));
    ASSERT_TRUE(cdn_.wait_for_requests(1)) << "the start task never asked the overlay CDN";
    // A port of this test's own, so that the page addresses below reach this agent.
    const std::uint16_t port = free_port();
    ASSERT_TRUE(page.invoke("settings_set_local_api_port", {{"port", port}})["ok"].get<bool>());
    ASSERT_TRUE(serving_on(port));

    const nlohmann::json saved = page.invoke("overlays_save", {{"overlay", kOverlay}});
    ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
    const nlohmann::json& view = saved["result"];
    EXPECT_EQ(view["enabled"], true);
    EXPECT_EQ(view["port"], port);
    EXPECT_EQ(view["obs_base"], cdn_.base_url());
    ASSERT_EQ(view["items"].size(), 1u);
    EXPECT_EQ(view["items"][0],
              nlohmann::json::parse(
                  R"({"id":1,"name":"Espectadores","kind":"viewers","style":"view-chip","title":"En directo","count":1,)"
                  R"("accent":"#a1b2c3","params":{"show_chart":true,"show_peak":true,"show_unique":true}})"));
    EXPECT_EQ(page.next_event("overlays:changed")["payload"], nullptr);

    const nlohmann::json refused = page.invoke("overlays_save", {{"overlay", {{"id", 0}, {"name", "x"}, {"kind", "viewers"},
                                                                               {"style", "neon"}, {"title", "t"}, {"count", 1}}}});
    ASSERT_FALSE(refused["ok"].get<bool>());
    EXPECT_EQ(refused["error"]["code"], "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(refused["error"]["fields"][0]["field"], "style");
    const nlohmann::json bad_args = page.invoke("overlays_state", {{"id", "one"}});
    EXPECT_EQ(bad_args["error"]["code"], "SHELL_INVALID_ARGS");

    const nlohmann::json state = page.invoke("overlays_state", {{"id", 1}});
    ASSERT_TRUE(state["ok"].get<bool>()) << state.dump();
    EXPECT_EQ(state["result"]["type"], "snapshot");
    EXPECT_EQ(state["result"]["id"], 1);
    EXPECT_EQ(state["result"]["kind"], "viewers");
    // The card's address: the page shell, and the snapshot the page reads.
    const auto [shell_status, shell_raw, shell] = local_get(port, "/overlay/1");
    EXPECT_EQ(shell_status, 200);
    EXPECT_NE(shell.find(R"(src="/overlay/assets/overlay.js")"), std::string::npos) << shell;
    const auto [snapshot_status, snapshot_raw, snapshot] = local_get(port, "/v1/overlays/1");
    ASSERT_EQ(snapshot_status, 200) << snapshot;
    const nlohmann::json served = nlohmann::json::parse(snapshot, nullptr, false);
    EXPECT_EQ(served["type"], "snapshot");
    EXPECT_EQ(served["style"], "view-chip");
    EXPECT_EQ(served["accent"], "#a1b2c3");

    // An action runs its commands on the local API's overlay runtime: "reset" starts a new round.
    const nlohmann::json goal = page.invoke(
        "overlays_save", {{"overlay", {{"id", 0}, {"name", "Meta"}, {"kind", "goal_bar"}, {"style", "goal-tube"},
                                       {"title", "Meta"}, {"count", 1}}}});
    ASSERT_TRUE(goal["ok"].get<bool>()) << goal.dump();
    const nlohmann::json before = page.invoke("overlays_state", {{"id", 2}});
    ASSERT_TRUE(before["result"].is_object()) << before.dump();
    const nlohmann::json acted = page.invoke("overlays_action", {{"id", 2}, {"action", "reset"}});
    ASSERT_TRUE(acted["ok"].get<bool>()) << acted.dump();
    EXPECT_EQ(acted["result"]["round"]["n"].get<std::int64_t>(), before["result"]["round"]["n"].get<std::int64_t>() + 1);
    const nlohmann::json unknown = page.invoke("overlays_action", {{"id", 2}, {"action", "fly"}});
    EXPECT_EQ(unknown["error"]["code"], "COMMON_VALIDATION_FAILED");
    EXPECT_TRUE(page.invoke("overlays_delete", {{"id", 2}})["ok"].get<bool>());
    EXPECT_EQ(local_get(port, "/v1/overlays/2").status, 404);
    quit(page, agent);
  }
  // A second run reads the stored list, and the package the index named (with its disabled kind).
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  // The package comes from the cache or the start task's refresh, both of which run beside the
  // first commands: a loaded machine can answer the first list with the built-in package.
  nlohmann::json listed = page.invoke("overlays_list");
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       listed["result"]["pkg"]["source"] != "remote" && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(100));
    listed = page.invoke("overlays_list");
  }
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  ASSERT_EQ(listed["result"]["items"].size(), 1u);
  EXPECT_EQ(listed["result"]["items"][0]["accent"], "#a1b2c3");
  EXPECT_EQ(listed["result"]["pkg"]["source"], "remote");
  EXPECT_EQ(listed["result"]["pkg"]["version"], "1.2.2");
  for (const nlohmann::json& kind : listed["result"]["pkg"]["manifest"]["kinds"]) EXPECT_NE(kind["id"], "top_likes");
  const nlohmann::json deleted = page.invoke("overlays_delete", {{"id", 1}});
  ASSERT_TRUE(deleted["ok"].get<bool>()) << deleted.dump();
  EXPECT_TRUE(deleted["result"]["items"].empty());
  quit(page, agent);
}

TEST_F(OverlaysE2e, WithTheFlagOffSaveAndActionAreDisabled) {
  cloud_.on("GET", "/v1/agent/state").reply(200, agent_state(false));
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  const nlohmann::json saved = page.invoke("overlays_save", {{"overlay", kOverlay}});
  ASSERT_FALSE(saved["ok"].get<bool>());
  EXPECT_EQ(saved["error"]["code"], "COMMON_FEATURE_DISABLED");
  const nlohmann::json acted = page.invoke("overlays_action", {{"id", 1}, {"action", "reset"}});
  ASSERT_FALSE(acted["ok"].get<bool>());
  EXPECT_EQ(acted["error"]["code"], "COMMON_FEATURE_DISABLED");
  const nlohmann::json listed = page.invoke("overlays_list");
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  EXPECT_EQ(listed["result"]["enabled"], false);
  EXPECT_NE(listed["result"]["port"], 0);
  EXPECT_EQ(page.invoke("overlays_state", {{"id", 1}})["result"], nullptr);
  EXPECT_TRUE(page.invoke("overlays_delete", {{"id", 1}})["ok"].get<bool>());
  quit(page, agent);
}

}  // namespace
}  // namespace overlays_e2e_test
}  // namespace qv::app::main::e2e
