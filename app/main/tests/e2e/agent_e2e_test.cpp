// The real quorvane-agent, headless: commands through the test bridge as the page calls them, an
// event from a second launch's deep link, and a clean exit with its data and log in place.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_database.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace agent_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Runs the real agent as a child process against a FakeCloud and a temporary home, and speaks to
// it over the bridge as the page does. A test usually sets the cloud's answers, starts the agent,
// waits for the bridge file, connects and invokes commands, then ends the agent and examines its
// exit status, log or database. The fixture's environment map ties these together, since every
// launch in a test gets the same one. read_all returns an empty string for a file it cannot open.
std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Members are initialised in the order they are declared, so cloud_ and home_ have to stay above
// env_, whose initialiser uses both. GoogleTest builds a new fixture for each test, so changes to
// env_ or to the cloud's answers do not carry over.
class AgentE2e : public ::testing::Test {
 protected:
  AgentE2e() : env_(home_.env(cloud_.base_url())) {
    // Replaces the session bus address, so that the child does not work with the bus of the
    // desktop running the test.
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
  }

  [[nodiscard]] fs::path bridge_file() const { return home_.bridge_file(); }
  [[nodiscard]] fs::path app_dir() const { return home_.root() / "data" / "Quorvane"; }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-agent-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(AgentE2e, CommandsEventsSecondLaunchAndACleanExit) {
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  // The socket below is built from this file, so connecting has to wait for it. The 60 seconds are
  // an upper limit, not a fixed delay.
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file());

  const nlohmann::json info = page.invoke("app_info");
  ASSERT_TRUE(info["ok"].get<bool>()) << info.dump();
  EXPECT_EQ(info["result"]["version"], "0.1.44153");
  // Shows that the address from the environment reached the running agent.
  EXPECT_EQ(info["result"]["api_base_url"], cloud_.base_url());

  const nlohmann::json settings = page.invoke("settings_get");
  ASSERT_TRUE(settings["ok"].get<bool>()) << settings.dump();
  EXPECT_EQ(settings["result"]["local_api_port"], 17920);

  const nlohmann::json unknown = page.invoke("no_such_command");
  EXPECT_FALSE(unknown["ok"].get<bool>());
  EXPECT_EQ(unknown["error"]["code"], "SHELL_UNKNOWN_COMMAND");

  // The command exists but its target is a number, so it fails on its arguments with a different
  // code from the unknown command above.
  const nlohmann::json bad_args = page.invoke("app_open_url", {{"target", 7}});
  EXPECT_FALSE(bad_args["ok"].get<bool>());
  EXPECT_EQ(bad_args["error"]["code"], "SHELL_INVALID_ARGS");

  AgentProcess second = AgentProcess::start(agent_program(), {"quorvane://cuenta"}, env_);
  EXPECT_EQ(second.wait_exit(milliseconds(30'000)), 0) << "a later launch hands over and ends";
  const nlohmann::json navigate = page.next_event("navigate:requested");
  EXPECT_EQ(navigate["payload"], nlohmann::json({{"target", "cuenta"}}));
  // Sending the event does not use up the target: it can still be taken afterwards.
  const nlohmann::json pending = page.invoke("deeplink_take_pending");
  EXPECT_EQ(pending["result"], "cuenta");

  const fs::path exports = home_.root() / "exports";
  fs::create_directories(exports);
  AgentProcess exporter =
      AgentProcess::start(agent_program(), {"--minimized", "--export-diagnostics", exports.string()}, env_);
  // This exit only ends the later launch. The running agent writes the bundle, so its arrival has
  // to be waited for separately.
  EXPECT_EQ(exporter.wait_exit(milliseconds(30'000)), 0);
  const auto bundle_written = [&] {
    for (const auto& entry : fs::directory_iterator(exports)) {
      if (entry.path().extension() == ".zip") return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_in_folder(exports, bundle_written, milliseconds(30'000)))
      << "the running agent exports for a later launch";
  EXPECT_EQ(page.invoke("app_info")["ok"], true) << "and keeps running";

  const nlohmann::json quit = page.invoke("app_quit_now");
  EXPECT_TRUE(quit["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);

  struct stat info_mode{};
  ASSERT_EQ(::stat(app_dir().c_str(), &info_mode), 0);
  // The mask removes the file type bits; 0700 leaves the folder to its owner alone.
  EXPECT_EQ(info_mode.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(app_dir() / "data" / "agent.db"));
  std::string log;
  // All files in the folder are joined, so the search does not depend on a log file's name.
  for (const auto& entry : fs::directory_iterator(app_dir() / "logs")) log += read_all(entry.path());
  EXPECT_NE(log.find("agent.started"), std::string::npos);
  EXPECT_NE(log.find("deeplink.opened"), std::string::npos) << "the log writer was flushed at exit";
}

// A desktop logout (SIGTERM) or Ctrl+C (SIGINT) while the store's writer has writes queued: the
// agent leaves through its usual exit, with status 0, and every write it answered is in the store.
TEST_F(AgentE2e, ASignalEndsTheAgentThroughItsExitAndItsQueuedWritesReachTheStore) {
  // Both rounds use the same home, so the second agent starts on the first one's store.
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    {
      // The inner block closes the page's socket before the wait for the exit.
      BridgeSocket page(bridge_file());
      constexpr int kWrites = 300;
      std::vector<std::uint64_t> ids;
      for (int i = 0; i < kWrites; ++i) {
        // Sends without waiting for the reply, which lets writes pile up. The ports run from
        // 20,000 to 20,299.
        ids.push_back(page.send_invoke("settings_set_local_api_port", {{"port", 20'000 + i}}));
      }
      // The first answer proves that one write is committed before the signal, so the store is
      // sure to hold a port.
      ASSERT_TRUE(page.reply_to(ids.front())["ok"].get<bool>());
      agent.send_signal(number);
      try {
        // Starts at 1 because the first reply has been taken. Reading on until the replies or the
        // connection end keeps the page connected while the agent leaves.
        for (std::size_t i = 1; i < ids.size(); ++i) {
          (void)page.reply_to(ids[i]);
        }
      } catch (const std::exception&) {
        // The bridge closed with the agent's exit; later writes got no answer.
      }
    }
    ASSERT_EQ(agent.wait_exit(milliseconds(30'000)), 0) << "the agent ends through its exit, not by the signal";
    const fs::path store = app_dir() / "data" / "agent.db";
    // SQLite answers this with the single row "ok" when it finds no damage.
    EXPECT_EQ(query_text(store, "PRAGMA integrity_check"), "ok");
    const std::string stored = query_text(store, "SELECT value FROM settings WHERE key = 'local_api_port'");
    // An empty text would make stoi throw, so the test stops here with a plain failure instead.
    ASSERT_FALSE(stored.empty());
    // The writes run as concurrent commands, so they may commit in another order than they were
    // sent: the stored port is one of the written ones (a write is answered after its commit).
    EXPECT_GE(std::stoi(stored), 20'000);
    // The bound is exclusive: the last port sent is 20,000 + 299 = 20,299.
    EXPECT_LT(std::stoi(stored), 20'300);
    std::string log;
    for (const auto& entry : fs::directory_iterator(app_dir() / "logs")) log += read_all(entry.path());
    EXPECT_NE(log.find("agent.signal"), std::string::npos) << "the log writer was flushed at exit";
    // A file left from this round would let the next wait_for_file return before the new agent has
    // opened its bridge.
    fs::remove(bridge_file());
  }
}

// A desktop logout while the rules editor holds unsaved changes: the quit guard would wait for an
// answer nobody gives, so the signal ends the agent through its exit and the dropped edits are logged.
TEST_F(AgentE2e, ASignalEndsTheAgentEvenWithUnsavedRuleChanges) {
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  {
    BridgeSocket page(bridge_file());
    ASSERT_TRUE(page.invoke("rules_set_unsaved", {{"unsaved", true}})["ok"].get<bool>());
    agent.send_signal(SIGTERM);
    // Waits inside the block, so the page is still connected, with its unsaved changes, when the
    // signal arrives.
    ASSERT_EQ(agent.wait_exit(milliseconds(30'000)), 0) << "the guard held the agent past the signal";
  }
  std::string log;
  for (const auto& entry : fs::directory_iterator(app_dir() / "logs")) log += read_all(entry.path());
  EXPECT_NE(log.find("agent.unsaved_dropped"), std::string::npos);
  // The quit must not have been deferred even for a while; the exit status alone would not show
  // that.
  EXPECT_EQ(log.find("rules.quit_deferred"), std::string::npos);
}

TEST_F(AgentE2e, ACloudAddressThatIsNotLoopbackStopsTheStartUp) {
  // Set before the start, because the child receives its environment at launch.
  env_["QV_API_BASE_URL"] = "https://cloud.example.com";
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 1);
  EXPECT_FALSE(fs::exists(bridge_file())) << "the agent never ran";
  // The fake cloud must see no request, so the agent may not fall back to any address it was given
  // earlier.
  EXPECT_TRUE(cloud_.requests().empty());
  std::string log;
  for (const auto& entry : fs::directory_iterator(app_dir() / "logs")) log += read_all(entry.path());
  // The refusal has to reach the log file even though start-up stops before the bridge opens.
  EXPECT_NE(log.find("agent.start_refused"), std::string::npos) << log;
  EXPECT_NE(log.find("https://cloud.example.com"), std::string::npos) << log;
}

TEST_F(AgentE2e, LoginThroughTheCloudPublishesTheSession) {
  // The answers are used in order: times(1) limits the 401 to the first login, and the later one
  // gets the 200.
  cloud_.on("POST", "/v1/auth/login")
      .reply(401, R"({"error":{"code":"AUTH_INVALID_CREDENTIALS","details":null}})")
      .times(1)
      .reply(200, login_body());
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file());

  const nlohmann::json before = page.invoke("auth_session");
  ASSERT_TRUE(before["ok"].get<bool>()) << before.dump();
  EXPECT_EQ(before["result"]["state"], "logged_out");

  const nlohmann::json refused = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "wrong"}});
  ASSERT_FALSE(refused["ok"].get<bool>()) << refused.dump();
  EXPECT_EQ(refused["error"]["code"], "AUTH_INVALID_CREDENTIALS");
  EXPECT_EQ(refused["error"]["i18n_key"], "errors:AUTH_INVALID_CREDENTIALS");
  EXPECT_EQ(page.invoke("auth_session")["result"]["state"], "logged_out") << "a refused login changes nothing";

  const nlohmann::json login = page.invoke("auth_login", {{"email", " Ana@Example.com"}, {"password", "Secret 1"}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  EXPECT_EQ(login["result"]["state"], "authenticated");
  EXPECT_EQ(login["result"]["user_id"], "u-1");
  EXPECT_EQ(login["result"]["email"], "ana@example.com");
  const nlohmann::json changed = page.next_event("session:changed");
  EXPECT_EQ(changed["payload"]["state"], "authenticated") << changed.dump();
  EXPECT_EQ(changed["payload"]["user_id"], "u-1");

  const nlohmann::json after = page.invoke("auth_session");
  ASSERT_TRUE(after["ok"].get<bool>()) << after.dump();
  // The stored session has to equal the login's answer in every field, not just in its state.
  EXPECT_EQ(after["result"], login["result"]);

  std::vector<qv::testing::RecordedRequest> sent;
  // Filtered by path because the agent may send the cloud other requests too. Entry 0 is the
  // refused login and entry 1 the accepted one.
  for (const auto& request : cloud_.requests()) {
    if (request.path() == "/v1/auth/login") sent.push_back(request);
  }
  ASSERT_EQ(sent.size(), 2u);
  // Compared as text, so the order of the fields counts as well.
  EXPECT_EQ(sent[1].body, R"({"email":"ana@example.com","password":"Secret 1","client":"agent"})");

  const nlohmann::json status = page.invoke("api_status");
  ASSERT_TRUE(status["ok"].get<bool>()) << status.dump();
  EXPECT_EQ(status["result"]["base_url"], cloud_.base_url());

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace agent_e2e_test
}  // namespace qv::app::main::e2e

namespace qv::app::main::e2e {
namespace agent_e2e_test {
namespace {

TEST_F(AgentE2e, LiveProfilesArePulledAfterLoginAndChangesGoBackUp) {
  cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
  const std::string profile =
      R"({"schema":"live-profile/v1","profile_id":"p-1","profile_version":3,"name":"Stream de noche","games":[],"rules":[]})";
  // The list carries only the id and version; the name comes from the single-profile answer below,
  // so finding it later proves that both were fetched.
  cloud_.on("GET", "/v1/live-profiles").reply(200, R"({"items":[{"profile_id":"p-1","profile_version":3}]})");
  cloud_.on("GET", "/v1/live-profiles/p-1").reply(200, R"({"profile":)" + profile + "}");
  // Plays the cloud's part for an upload: it sends back the profile it received with version 1
  // set. The wildcard is needed because the copy's id is not known in advance.
  cloud_.on("PUT", "/v1/live-profiles/*").reply_with([](const qv::testing::RecordedRequest& request) {
    nlohmann::json stored = nlohmann::json::parse(request.body)["profile"];
    stored["profile_version"] = 1;
    return qv::testing::ComputedReply{200, nlohmann::json{{"profile", stored}}.dump()};
  });
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file());

  const nlohmann::json settings = page.invoke("live_profiles_settings_get");
  ASSERT_TRUE(settings["ok"].get<bool>()) << settings.dump();
  EXPECT_EQ(settings["result"]["tts_timeout_ms"], 3000);

  ASSERT_TRUE(page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}})["ok"].get<bool>());
  // The pull is announced by an event, so the list is read only after that event has arrived.
  const nlohmann::json synced = page.next_event("live_profiles://sync");
  EXPECT_EQ(synced["payload"]["mode"], "cloud") << synced.dump();
  const nlohmann::json listed = page.invoke("live_profiles_list");
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  ASSERT_EQ(listed["result"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["result"][0]["name"], "Stream de noche");
  EXPECT_EQ(listed["result"][0]["server_version"], 3);

  const nlohmann::json copy = page.invoke("live_profiles_duplicate", {{"profileId", "p-1"}});
  ASSERT_TRUE(copy["ok"].get<bool>()) << copy.dump();
  EXPECT_EQ(copy["result"]["name"], "Stream de noche (copia)");
  const std::string copy_id = copy["result"]["profile_id"].get<std::string>();
  // No pending changes means the upload is done, so the search through the recorded requests below
  // cannot run too early.
  const nlohmann::json after_copy = page.next_event("live_profiles://sync");
  EXPECT_EQ(after_copy["payload"]["pending"], 0) << after_copy.dump();
  bool uploaded = false;
  for (const auto& request : cloud_.requests()) {
    // The path is built from the id the duplicate command returned, which ties the upload to the
    // copy and not to p-1.
    uploaded = uploaded || (request.method == "PUT" && request.path() == "/v1/live-profiles/" + copy_id);
  }
  EXPECT_TRUE(uploaded) << "the copy reaches the cloud";

  // Only tts_timeout_ms is expected at fault: 20000 is refused, and the error names the field so
  // that the page can point to it.
  const nlohmann::json refused = page.invoke(
      "live_profiles_settings_set",
      {{"settings", {{"allow_games_start_live", false}, {"tts_timeout_ms", 20000}, {"panic_shortcut", "ctrl+q"}}}});
  ASSERT_FALSE(refused["ok"].get<bool>()) << refused.dump();
  EXPECT_EQ(refused["error"]["code"], "COMMON_VALIDATION_FAILED");
  EXPECT_EQ(refused["error"]["fields"][0]["field"], "tts_timeout_ms");

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace agent_e2e_test
}  // namespace qv::app::main::e2e
