// The demo run as a newcomer makes it: quorvane-standins serves the cloud and the TikTok web, the
// real agent (headless, test bridge) is pointed at them, signs in with the account the stand-ins
// print and captures their live as an observer, whose events reach the page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"

namespace qv::app::main::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;  // the test's deadlines

const fs::path kChromium = "/usr/bin/chromium";

// The "NAME=value" lines the stand-ins write once they serve.
std::map<std::string, std::string> read_facts(const fs::path& file) {
  std::map<std::string, std::string> facts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return facts;
}

fs::path standins_program() {
  const char* set = std::getenv("QV_STANDINS_PROGRAM");
  return set != nullptr ? fs::path(set) : fs::path("quorvane-standins");
}

TEST(DemoRun, TheAgentSignsInThroughTheStandInsAndObservesTheirLive) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  AgentHome home("qv-agent-standins-e2e");
  const fs::path ready = home.root() / "run" / "standins.env";
  AgentProcess standins = AgentProcess::start(standins_program(), {"--ready-file", ready.string()}, {});
  ASSERT_TRUE(wait_for_file(ready, milliseconds(30'000))) << "the stand-ins never said they serve";
  std::map<std::string, std::string> facts = read_facts(ready);
  ASSERT_TRUE(facts.contains("QV_API_BASE_URL") && facts.contains("QV_TIKTOK_BASE_URL") && facts.contains("QV_DEMO_LIVE") &&
              facts.contains("QV_OVERLAY_CDN_BASE_URL"));

  std::map<std::string, std::string> env = home.env(facts["QV_API_BASE_URL"]);
  env["QV_TIKTOK_BASE_URL"] = facts["QV_TIKTOK_BASE_URL"];
  env["QV_OVERLAY_CDN_BASE_URL"] = facts["QV_OVERLAY_CDN_BASE_URL"];
  env["DBUS_SESSION_BUS_ADDRESS"] = home.no_session_bus();
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env);
  ASSERT_TRUE(wait_for_file(home.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home.bridge_file());

  const json wrong = page.invoke("auth_login", {{"email", facts["QV_DEMO_EMAIL"]}, {"password", "not it"}});
  EXPECT_FALSE(wrong["ok"].get<bool>()) << wrong.dump();
  const json login = page.invoke("auth_login", {{"email", facts["QV_DEMO_EMAIL"]}, {"password", facts["QV_DEMO_PASSWORD"]}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();

  // The stand-ins' agent state turns overlays on; their CDN's index names the built-in package.
  ASSERT_TRUE(page.invoke("state_refresh")["ok"].get<bool>());
  const json overlays = page.invoke("overlays_list");
  ASSERT_TRUE(overlays["ok"].get<bool>()) << overlays.dump();
  EXPECT_EQ(overlays["result"]["enabled"], true);
  EXPECT_EQ(overlays["result"]["obs_base"], facts["QV_OVERLAY_CDN_BASE_URL"]);

  // The flags gate turns observer mode on once it has read the user's flags from the stand-in.
  const SteadyClock::time_point end = SteadyClock::now() + milliseconds(90'000);
  json status = page.invoke("capture_status");
  while (status["result"]["observerAllowed"] != true && SteadyClock::now() < end) status = page.invoke("capture_status");
  ASSERT_EQ(status["result"]["observerAllowed"], true) << status.dump();

  const json started =
      page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", facts["QV_DEMO_LIVE"]}}}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  std::set<std::string> kinds;
  json last_status;
  try {
    while (!(kinds.contains("gift") && kinds.contains("comment") && kinds.contains("like")) && SteadyClock::now() < end) {
      const json event = page.next_any_event();
      if (event["event"] == "capture://status") last_status = event["payload"];
      if (event["event"] != "capture://events") continue;
      for (const json& item : event["payload"]) kinds.insert(item["type"].get<std::string>());
    }
  } catch (const std::runtime_error& silent) {
    ADD_FAILURE() << silent.what();
  }
  EXPECT_TRUE(kinds.contains("gift") && kinds.contains("comment") && kinds.contains("like"))
      << "seen: " << json(kinds).dump() << ", status " << last_status.dump();

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace qv::app::main::e2e
