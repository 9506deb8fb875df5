// The real quorvane-agent, headless, listening on its local API port: the host guard and the 404
// envelope answer there, a port change moves the server and the old port stops answering, a
// port held by another program at start is reported until a change to a free port, a game
// whose key the agent has cached polls for events and shows in the UI's local API status, and
// an agent started under a low descriptor limit takes its hard limit and, run out of
// descriptors by idle connections, answers again once they close.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_database.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"
#include "tests/e2e/local_http.hpp"

namespace qv::app::main::e2e {
namespace local_api_e2e_test {
namespace {

namespace fs = std::filesystem;
using boost::asio::ip::tcp;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The whole answer to a GET on 127.0.0.1:`port`, or "refused".
std::string answer_on(std::uint16_t port) {
  const LocalAnswer answer = local_get(port, "/nowhere");
  return answer.raw.empty() ? "refused" : answer.raw;
}

// The status code and JSON body of a GET of `target` on 127.0.0.1:`port` with the game key.
std::pair<int, nlohmann::json> keyed_get(std::uint16_t port, const std::string& target, const std::string& key) {
  const LocalAnswer answer = local_get(port, target, {{"x-api-key", key}});
  return {answer.status, nlohmann::json::parse(answer.body, nullptr, false)};
}

// True once the port refuses connections, asking again until `deadline` has passed.
bool refused_within(std::uint16_t port, milliseconds deadline) {
  const auto end = SteadyClock::now() + deadline;
  while (SteadyClock::now() < end) {
    if (answer_on(port) == "refused") return true;
    std::this_thread::yield();
  }
  return answer_on(port) == "refused";
}

class LocalApiE2e : public ::testing::Test {
 protected:
  LocalApiE2e() : env_(home_.env(cloud_.base_url())) {
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
  }

  // A first run makes agent.db; the setting is then written as the settings command stores it.
  void set_stored_port(std::uint16_t port) {
    {
      AgentProcess first = start_agent();
      BridgeSocket page(home_.bridge_file());
      quit(page, first);
    }
    ASSERT_NO_FATAL_FAILURE(run_sql(database(), "INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES "
                                                "('local_api_port', '" + std::to_string(port) + "', 0)"));
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }
  static void quit(BridgeSocket& page, AgentProcess& agent) {
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }

  // Waits until the agent's log holds a line with every part.
  [[nodiscard]] bool wait_for_log(const std::vector<std::string>& parts, milliseconds deadline) const {
    const fs::path folder = home_.root() / "data" / "Quorvane" / "logs";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0) return false;
    ::inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto end = SteadyClock::now() + deadline;
    bool found = lines_with(logs(home_.root()), parts) > 0;
    while (!found && SteadyClock::now() < end) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - SteadyClock::now()).count();
      pollfd descriptor{watch, POLLIN, 0};
      if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) break;
      char buffer[4096];
      static_cast<void>(::read(watch, buffer, sizeof buffer));
      found = lines_with(logs(home_.root()), parts) > 0;
    }
    ::close(watch);
    return found;
  }
  [[nodiscard]] bool listening_on(std::uint16_t port) const {
    return wait_for_log({"local_api.listening", "\"port\":" + std::to_string(port)}, milliseconds(30'000));
  }

  [[nodiscard]] fs::path database() const { return home_.root() / "data" / "Quorvane" / "data" / "agent.db"; }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-agent-local-api-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(LocalApiE2e, TheAgentAnswersOnItsPortAndAPortChangeMovesIt) {
  const std::uint16_t first = free_port();
  ASSERT_NO_FATAL_FAILURE(set_stored_port(first));
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  ASSERT_TRUE(listening_on(first));

  const std::string missing = answer_on(first);
  EXPECT_EQ(missing.rfind("HTTP/1.1 404", 0), 0U) << missing;
  const nlohmann::json envelope = nlohmann::json::parse(missing.substr(missing.find("\r\n\r\n") + 4), nullptr, false);
  EXPECT_EQ(envelope["error"]["code"], "COMMON_NOT_FOUND") << missing;
  const std::string foreign = local_get(first, "/nowhere", {}, "evil.example").raw;
  EXPECT_EQ(foreign.rfind("HTTP/1.1 403", 0), 0U) << foreign;

  const std::uint16_t second = free_port();
  const nlohmann::json moved = page.invoke("settings_set_local_api_port", {{"port", second}});
  ASSERT_TRUE(moved["ok"].get<bool>()) << moved.dump();
  ASSERT_TRUE(listening_on(second));
  EXPECT_EQ(answer_on(second).rfind("HTTP/1.1 404", 0), 0U);
  EXPECT_TRUE(refused_within(first, milliseconds(2'000)));
  quit(page, agent);
}

TEST_F(LocalApiE2e, APortHeldAtStartIsReportedUntilAChangeToAFreePort) {
  boost::asio::io_context io;
  tcp::acceptor held(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  const std::uint16_t taken = held.local_endpoint().port();
  ASSERT_NO_FATAL_FAILURE(set_stored_port(taken));
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  EXPECT_TRUE(wait_for_log({"local_api.start_failed", "port in use: " + std::to_string(taken)}, milliseconds(30'000)));

  const std::uint16_t free = free_port();
  const nlohmann::json moved = page.invoke("settings_set_local_api_port", {{"port", free}});
  ASSERT_TRUE(moved["ok"].get<bool>()) << moved.dump();
  ASSERT_TRUE(listening_on(free));
  EXPECT_EQ(answer_on(free).rfind("HTTP/1.1 404", 0), 0U);
  quit(page, agent);
}

TEST_F(LocalApiE2e, AGameWithACachedKeyPollsAndTheUiSeesItPolling) {
  const std::string key = "qvn_live_E2EKEYE2EKEYE2EKEYE2EKEYE2EKEY12";
  const std::string key_sha256 = "5b54bd6b94200268392b6f8c63bc4909dcd904a2c769b6694fba787e38e6952a";
  const std::uint16_t port = free_port();
  ASSERT_NO_FATAL_FAILURE(set_stored_port(port));
  ASSERT_NO_FATAL_FAILURE(run_sql(
      database(), "INSERT INTO local_api_key_resolutions VALUES ('" + key_sha256 +
                      "', '0190b000-0000-7000-8000-000000000001', '0190b000-0000-7000-8000-0000000000f1', "
                      "'qvn_live_E2EK', NULL, 'racer', 'Racer', 'web', 3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"));
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  ASSERT_TRUE(listening_on(port));

  const auto [status, poll] = keyed_get(port, "/v1/events/poll?wait=0", key);
  ASSERT_EQ(status, 200) << poll.dump();
  EXPECT_EQ(poll["config_version"], 3) << "no configuration cached: the key's version";
  EXPECT_EQ(poll["events"], nlohmann::json::array());
  EXPECT_EQ(poll["reset"], false);
  EXPECT_TRUE(poll["live"].is_null());
  EXPECT_EQ(keyed_get(port, "/v1/events/poll", "qvn_live_short").first, 401);
  EXPECT_EQ(keyed_get(port, "/kits/racer/", key).first, 404) << "no kit source in the agent yet";

  const nlohmann::json snapshot = page.invoke("local_api_snapshot");
  ASSERT_TRUE(snapshot["ok"].get<bool>()) << snapshot.dump();
  const nlohmann::json& result = snapshot["result"];
  EXPECT_EQ(result["port"], port);
  EXPECT_EQ(result["listening"], true);
  EXPECT_EQ(result["connected_count"], 1);
  ASSERT_EQ(result["connected_games"].size(), 1U) << result.dump();
  EXPECT_EQ(result["connected_games"][0]["name"], "Racer");
  EXPECT_EQ(result["connected_games"][0]["polling"], true) << "for 60 s after its poll";
  // The UI emitter sends the same status as an event within a beat.
  nlohmann::json pushed = nlohmann::json::object();
  for (int seen = 0; seen < 40 && pushed.value("connected_count", 0) != 1; ++seen) {
    pushed = page.next_event("local-api://snapshot")["payload"];
  }
  EXPECT_EQ(pushed["connected_games"], result["connected_games"]);
  quit(page, agent);
}

// Started with 64 descriptors of a hard limit of 256, the agent takes all 256; 320 idle
// connections then run it out, the failed accept is logged, and once they close the listener
// accepts again within its longest wait.
TEST_F(LocalApiE2e, RunOutOfDescriptorsTheLocalApiAnswersAgainOnceTheConnectionsClose) {
  const std::uint16_t port = free_port();
  ASSERT_NO_FATAL_FAILURE(set_stored_port(port));
  fs::remove(home_.bridge_file());
  AgentProcess agent =
      AgentProcess::start("/usr/bin/prlimit", {"--nofile=64:256", "--", agent_program().string(), "--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home_.bridge_file());
  ASSERT_TRUE(listening_on(port));
  std::ifstream limits("/proc/" + std::to_string(agent.pid()) + "/limits");
  std::string line;
  while (std::getline(limits, line) && !line.starts_with("Max open files")) {
  }
  std::istringstream open_files(line.substr(std::string_view("Max open files").size()));
  std::string soft;
  std::string hard;
  open_files >> soft >> hard;
  EXPECT_EQ(soft + ":" + hard, "256:256") << line;
  {
    // Connects that do not wait: past the listen queue a connect would block.
    boost::asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int n = 0; n < 320; ++n) {
      tcp::socket& socket = idle.emplace_back(io);
      socket.open(tcp::v4());
      socket.non_blocking(true);
      boost::system::error_code pending;
      socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), pending);
    }
    ASSERT_TRUE(wait_for_log({"local_api.server.error", "Too many open files"}, milliseconds(30'000)));
  }
  const auto end = SteadyClock::now() + milliseconds(10'000);
  std::string answer = answer_on(port);
  while (answer.rfind("HTTP/1.1 404", 0) != 0 && SteadyClock::now() < end) {
    std::this_thread::yield();
    answer = answer_on(port);
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0U) << answer;
  EXPECT_TRUE(wait_for_log({"local_api.server.accepting"}, milliseconds(10'000)));
  quit(page, agent);
}

}  // namespace
}  // namespace local_api_e2e_test
}  // namespace qv::app::main::e2e
