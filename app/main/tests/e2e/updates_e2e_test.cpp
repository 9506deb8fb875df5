// The real quorvane-agent, headless, with a fake cloud: the minimum version of the first agent
// state after sign-in reaches the update service (its latest version too, which only the agent
// state names here: the policy endpoint does not answer), and so does the minimum of an HTTP 426
// answer to another cloud call.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace updates_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The next "updates://state" whose mandatory block names `min`.
nlohmann::json mandatory_of(BridgeSocket& page, const std::string& min) {
  for (int event = 0; event < 50; ++event) {
    const nlohmann::json state = page.next_event("updates://state")["payload"];
    if (state["mandatory"].is_object() && state["mandatory"]["min_version"] == min) return state["mandatory"];
  }
  return nullptr;
}

TEST(UpdatesE2e, TheFirstAgentStateAndA426ReachTheUpdatePolicy) {
  qv::testing::FakeCloud cloud;
  AgentHome home{"qv-agent-updates-e2e"};
  std::map<std::string, std::string> env = home.env(cloud.base_url());
  env["DBUS_SESSION_BUS_ADDRESS"] = home.no_session_bus();
  cloud.on("POST", "/v1/auth/login").reply(200, login_body());
  cloud.on("GET", "/v1/agent/update-policy").reply(503);
  cloud.on("GET", "/v1/agent/state")
      .reply(200, R"({"state_version":"s1","server_time":"t",)"
                  R"("update_policy":{"min_supported_version":"0.1.45000","latest_version":"0.1.45002"},)"
                  R"("games":{"version":"g","count":0}})");
  cloud.on("GET", "/v1/flags/me")
      .reply(426, R"({"error":{"code":"AGENT_UPDATE_REQUIRED","details":{"min_supported_version":"0.1.46000"}}})");

  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env);
  ASSERT_TRUE(wait_for_file(home.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home.bridge_file());
  const nlohmann::json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();

  const nlohmann::json from_state = mandatory_of(page, "0.1.45000");
  ASSERT_TRUE(from_state.is_object());
  EXPECT_EQ(from_state["latest_version"], "0.1.45002");

  static_cast<void>(page.invoke("metrics_flags"));
  const nlohmann::json from_426 = mandatory_of(page, "0.1.46000");
  ASSERT_TRUE(from_426.is_object());
  EXPECT_EQ(from_426["latest_version"], "0.1.45002");  // a 426 names no latest version: the stored one stays

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace updates_e2e_test
}  // namespace qv::app::main::e2e
