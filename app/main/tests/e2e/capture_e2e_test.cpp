// The real quorvane-agent capturing a live, headless, through the test bridge: the fake cloud signs
// the user in with observer mode allowed, the agent's own Chromium opens the local stand-in for the
// TikTok web, and the page sees the live's events and status until a logout and a quit stop it.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "tests/e2e/agent_database.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace capture_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;  // the tests' deadlines

// Runs the agent against a fake cloud and a fake live site and checks what the page, the log and
// the database show. The fixture prepares the cloud's answers and the environment; a test then
// sets up the live, starts the agent, connects to its bridge, signs in and starts observing, in
// that order. From there one test ends the capture by logout and by quit, one kills the agent and
// starts another in the same home, and one pushes a notice from the cloud. Tests skip when
// Chromium is not installed.
const fs::path kChromium = "/usr/bin/chromium";
constexpr const char* kRoom = "7350000000000000001";
// The same number as `kRoom`, for the encoder's integer field. The two must change together, or
// the messages would name another room than the live.
constexpr std::int64_t kRoomNumber = 7350000000000000001;
constexpr milliseconds kLiveWait{60'000};

const webcast::UserFields kViewer{.id = 5, .nickname = "Vi", .username = "viewer5"};

webcast::BatchMessage chat(std::int64_t id, const std::string& text) {
  return {"WebcastChatMessage",
          webcast::chat_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = kViewer, .content = text})};
}

// One rose worth one diamond, so a single call should raise the diamonds counter by 1 x 1 = 1.
webcast::BatchMessage rose(std::int64_t id) {
  return {"WebcastGiftMessage",
          webcast::gift_message({.base = {.message_id = id, .room_id = kRoomNumber},
                                 .gift_id = 5655,
                                 .repeat_count = 1,
                                 .user = kViewer,
                                 .gift = webcast::GiftFields{.id = 5655, .diamond_count = 1, .name = "Rose"}})};
}

class AgentCaptureE2e : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so `env_` has to stay declared
  // after `cloud_` and `home_`, which it reads here. The answers are registered before a test can
  // start an agent that asks for them.
  AgentCaptureE2e() : env_(home_.env(cloud_.base_url())) {
    env_["QV_TIKTOK_BASE_URL"] = site_.base_url();
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
    cloud_.on("POST", "/v1/auth/logout").reply(204);
  }

  [[nodiscard]] fs::path bridge_file() const { return home_.bridge_file(); }
  // Starts an agent on the test's home and waits for its test bridge.
  AgentProcess start_agent() {
    // A second agent may start in the same home. A file left by the first would satisfy the wait
    // at once and hand the test an old port and token.
    fs::remove(bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns the agent.
    EXPECT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }

  qv::testing::FakeCloud cloud_;
  qv::testing::FakeLive site_;
  AgentHome home_{"qv-agent-capture-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(AgentCaptureE2e, AnObservedLiveReachesThePageAndStopsAtLogoutAndAtQuit) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  site_.set_live("rosa", "7001", kRoom);
  // The first comment is queued before the agent starts, so it belongs to the opening of the live
  // and not to a later push.
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  AgentProcess agent = start_agent();
  BridgeSocket page(bridge_file());

  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));

  ASSERT_EQ(site_.push_frame(webcast::msg_frame({rose(102), chat(103, "qué tal")})), 1u);
  // The items come in the feed's next batch, and the status that follows it counts them.
  ASSERT_TRUE(read_until(
      page, feed,
      [](const PageFeed& seen) {
        // Chats 101 and 103 make the two texts; gift 102 is not among them. Waiting for the
        // counter as well keeps the checks below from reading a status sent before the push was
        // counted.
        return seen.texts().size() == 2 && !seen.statuses.empty() && seen.statuses.back()["counters"]["comments"] == 2;
      },
      kLiveWait))
      << "the pushed gift and comment never reached the page";
  // One gift times one diamond.
  EXPECT_EQ(feed.statuses.back()["counters"]["diamonds"], 1);
  EXPECT_EQ(feed.texts(), (std::vector<std::string>{"hola", "qué tal"}));
  const auto gift = std::find_if(feed.items.begin(), feed.items.end(), [](const json& item) { return item["type"] == "gift"; });
  ASSERT_NE(gift, feed.items.end());
  EXPECT_EQ((*gift)["giftName"], "Rose");
  EXPECT_EQ((*gift)["count"], 1);
  EXPECT_EQ((*gift)["uniqueId"], "viewer5");

  const SteadyClock::time_point logout_sent = SteadyClock::now();
  const json logout = page.invoke("auth_logout");
  const auto logout_ms = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - logout_sent).count();
  ASSERT_TRUE(logout["ok"].get<bool>()) << logout.dump();
  EXPECT_EQ(logout["result"]["state"], "logged_out");
  EXPECT_LT(logout_ms, 8'000) << "the logout waits for the capture stop, within its bound";
  // Asks the agent directly, right after the logout's reply, so a stop that was still under way
  // would show here as another state.
  const json after = page.invoke("capture_status");
  EXPECT_EQ(after["result"]["state"], "idle") << "the capture stopped before the logout answered";
  EXPECT_EQ(after["result"]["lastError"], "user_stop");
  // The page must also learn of the stop through its feed, not just by asking.
  ASSERT_TRUE(read_until(page, feed, last_status_is("idle"), kLiveWait));
  EXPECT_EQ(feed.statuses.back()["lastError"], "user_stop");

  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  // A fresh feed: the first one ends on an "idle" status and holds the old items, which could be
  // mistaken for those of the second capture.
  PageFeed second;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, second, kRoom, kLiveWait));
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  // This also reaps the agent, so a group that is still alive on the next line can only mean a
  // program it left behind.
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  EXPECT_FALSE(agent.group_alive()) << "the agent's Chromium went with it";

  const std::string log = logs(home_.root());
  EXPECT_EQ(lines_with(log, {"capture.live.ended", "user_stop"}), 2u) << "both lives closed, the second by the quit";
  EXPECT_EQ(lines_with(log, {"capture.exit_stop_timeout"}), 0u);
  // The quit recorded the live's end before the process went: nothing is left open for the next
  // start to close as "chrome_crashed".
  const fs::path store = home_.root() / "data" / "Quorvane" / "data" / "agent.db";
  // The inner query fixes the order and group_concat joins with commas, so a missing live, an
  // extra one or a different reason would each change the string.
  EXPECT_EQ(query_text(store, "SELECT group_concat(end_reason) FROM (SELECT end_reason FROM lives ORDER BY started_at)"),
            "user_stop,user_stop");
  EXPECT_EQ(query_text(store, "SELECT COUNT(*) FROM ingest_lives WHERE ended_at IS NULL OR end_reason <> 'user_stop'"),
            "0");
}

// The pid "SingletonLock" in the agent's Chrome profile names, or 0.
pid_t chrome_of_profile(const fs::path& profile) {
  std::error_code error;
  // The lock is a symlink whose target is text of the form host-pid, not a file to open, so the
  // link itself is read.
  const std::string target = fs::read_symlink(profile / "SingletonLock", error).string();
  // The last dash is taken because a host name can hold dashes: "my-host-4242" gives 4242.
  const auto dash = target.rfind('-');
  if (error || dash == std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(target.c_str() + dash + 1, nullptr, 10));
}

// Whether `pid` has ended: gone, or a zombie nobody reaped yet.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  if (!std::getline(stat, fields)) return true;
  // The line looks like "4242 (name) S 1 ...". The name may itself contain parentheses, so the
  // search runs from the end; the state letter follows the last one after a space, hence the
  // offset of 2.
  const auto after_name = fields.rfind(')');
  return after_name == std::string::npos || fields.substr(after_name + 2, 1) == "Z";
}

// A killed agent takes its Chrome along (that Chrome runs in a process group of its own), and the
// next run starts a capture on the same profile.
TEST_F(AgentCaptureE2e, AChromeOfAKilledAgentEndsWithItAndTheNextRunCaptures) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  site_.set_live("rosa", "7001", kRoom);
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  const fs::path profile = home_.root() / "data" / "Quorvane" / "chrome-profile";
  pid_t chrome = 0;
  // Ends the first run's Chrome when the test did not see it end.
  struct LeftOver {
    // A reference, so the guard sees the pid stored further down. It also runs when an ASSERT
    // leaves the test early.
    pid_t& pid;
    ~LeftOver() {
      if (pid > 0 && !ended(pid)) ::kill(pid, SIGKILL);
    }
  } left_over{chrome};
  {
    // The inner block ends the first run's connection and process object before the second agent
    // starts.
    AgentProcess agent = start_agent();
    BridgeSocket page(bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
    PageFeed feed;
    ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));
    chrome = chrome_of_profile(profile);
    ASSERT_GT(chrome, 0) << "no Chrome holds the profile";
    // SIGKILL cannot be handled, so the agent gets no chance to close its Chrome itself.
    agent.send_signal(SIGKILL);
    // An end by signal has no exit status, hence nullopt. Once reaped here, the agent leaves
    // nothing for its destructor to kill.
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), std::nullopt);
  }
  // Chrome is not a child of the test, so waitpid cannot wait for it; its state is looked up every
  // 50 ms for up to 15 s.
  const SteadyClock::time_point end = SteadyClock::now() + milliseconds(15'000);
  while (!ended(chrome) && SteadyClock::now() < end) std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(ended(chrome)) << "the Chrome of the killed agent still runs";

  AgentProcess agent = start_agent();
  BridgeSocket page(bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  PageFeed feed;
  // Observing again on the same profile shows that the killed run left nothing there that blocks a
  // new Chrome.
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  EXPECT_EQ(lines_with(logs(home_.root()), {"capture.chrome.launch_failed"}), 0u);
}

TEST_F(AgentCaptureE2e, AnAccountDeletedNoticeOnTheControlChannelStopsTheCapture) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  // The endpoint is registered before the agent starts, so it is there when the agent connects.
  qv::testing::WsEndpoint control = cloud_.websocket("/v1/agent/control");
  site_.set_live("rosa", "7001", kRoom);
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  AgentProcess agent = start_agent();
  BridgeSocket page(bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));
  // Waits until the newest connection has received a message, so the notice below is pushed to an
  // agent that is already connected.
  ASSERT_TRUE(control.wait_for([](const auto& seen) { return !seen.empty() && !seen.back().received.empty(); }))
      << "the control channel never said hello";

  control.push(R"({"v":1,"type":"session.ended","id":"e","data":{"reason":"account_deleted"}})");
  // The page sends no logout or stop between the push and this wait, so the "idle" status is the
  // agent's answer to the notice.
  ASSERT_TRUE(read_until(page, feed, last_status_is("idle"), kLiveWait)) << "the capture kept running";
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  // The log line ties the stop to the deleted account, which the "idle" status alone would not
  // show.
  EXPECT_EQ(lines_with(logs(home_.root()), {"capture.account_deleted_stop"}), 1u);
}

}  // namespace
}  // namespace capture_e2e_test
}  // namespace qv::app::main::e2e
