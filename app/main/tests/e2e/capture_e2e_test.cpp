// The real quorvane-agent capturing a live, headless, through the test bridge: the fake cloud signs
// the user in with observer mode allowed, the agent's own Chromium opens the local stand-in for the
// TikTok web, and the page sees the live's events and status until a logout and a quit stop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;  // the tests' deadlines

const fs::path kChromium = "/usr/bin/chromium";
constexpr const char* kRoom = "7350000000000000001";
constexpr std::int64_t kRoomNumber = 7350000000000000001;
constexpr milliseconds kLiveWait{60'000};

const webcast::UserFields kViewer{.id = 5, .nickname = "Vi", .username = "viewer5"};

webcast::BatchMessage chat(std::int64_t id, const std::string& text) {
  return {"WebcastChatMessage",
          webcast::chat_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = kViewer, .content = text})};
}

webcast::BatchMessage rose(std::int64_t id) {
  return {"WebcastGiftMessage",
          webcast::gift_message({.base = {.message_id = id, .room_id = kRoomNumber},
                                 .gift_id = 5655,
                                 .repeat_count = 1,
                                 .user = kViewer,
                                 .gift = webcast::GiftFields{.id = 5655, .diamond_count = 1, .name = "Rose"}})};
}

// The capture events the page received so far.
struct PageFeed {
  std::vector<json> statuses;  // "capture://status" payloads, in arrival order
  std::vector<json> items;     // the items of every "capture://events" array, in arrival order

  [[nodiscard]] std::vector<std::string> texts() const {
    std::vector<std::string> seen;
    for (const json& item : items) {
      if (item["type"] == "comment") seen.push_back(item["text"].get<std::string>());
    }
    return seen;
  }
};

// Reads the page's events into `feed` until `done(feed)` holds (true) or the deadline passes or
// the agent stays silent for the bridge's read limit (false).
bool read_until(BridgeSocket& page, PageFeed& feed, const std::function<bool(const PageFeed&)>& done,
                milliseconds limit) {
  const SteadyClock::time_point end = SteadyClock::now() + limit;
  while (!done(feed)) {
    if (SteadyClock::now() >= end) return false;
    json event;
    try {
      event = page.next_any_event();
    } catch (const std::runtime_error&) {
      return false;
    }
    if (event["event"] == "capture://status") feed.statuses.push_back(event["payload"]);
    if (event["event"] == "capture://events") {
      for (const json& item : event["payload"]) feed.items.push_back(item);
    }
  }
  return true;
}

auto last_status_is(std::string state) {
  return [state = std::move(state)](const PageFeed& feed) {
    return !feed.statuses.empty() && feed.statuses.back()["state"] == state;
  };
}

class AgentCaptureE2e : public ::testing::Test {
 protected:
  AgentCaptureE2e() : env_(home_.env(cloud_.base_url())) {
    env_["QV_TIKTOK_BASE_URL"] = site_.base_url();
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
    cloud_.on("POST", "/v1/auth/logout").reply(204);
  }

  [[nodiscard]] fs::path bridge_file() const { return home_.bridge_file(); }

  [[nodiscard]] std::size_t flags_fetches() const {
    std::size_t count = 0;
    for (const auto& request : cloud_.requests()) count += request.path() == "/v1/flags/me" ? 1 : 0;
    return count;
  }

  // Signs in, then waits for the flags gate: first for its fetch to reach the cloud, then for the
  // switch the answer turns on to show in the capture status.
  void sign_in(BridgeSocket& page) {
    const std::size_t fetched_before = flags_fetches();
    const json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
    ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
    const SteadyClock::time_point end = SteadyClock::now() + milliseconds(15'000);
    while (flags_fetches() == fetched_before && SteadyClock::now() < end) {
      static_cast<void>(cloud_.wait_for_requests(cloud_.requests().size() + 1, milliseconds(1'000)));
    }
    ASSERT_GT(flags_fetches(), fetched_before) << "the flags gate never asked the cloud";
    json status = page.invoke("capture_status");
    while (status["result"]["observerAllowed"] != true && SteadyClock::now() < end) status = page.invoke("capture_status");
    ASSERT_EQ(status["result"]["observerAllowed"], true) << status.dump();
  }

  void start_observing(BridgeSocket& page, PageFeed& feed) {
    const json started = page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", "rosa"}}}});
    ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
    EXPECT_EQ(started["result"]["observer"], true);
    ASSERT_TRUE(read_until(page, feed, last_status_is("streaming"), kLiveWait)) << "the capture never streamed";
    EXPECT_EQ(feed.statuses.back()["live"]["roomId"], kRoom);
    EXPECT_EQ(feed.statuses.back()["live"]["uniqueId"], "rosa");
  }

  [[nodiscard]] std::string logs() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(home_.root() / "data" / "Quorvane" / "logs")) {
      std::ifstream in(entry.path());
      text.append(std::istreambuf_iterator<char>(in), {});
    }
    return text;
  }

  qv::testing::FakeCloud cloud_;
  qv::testing::FakeLive site_;
  AgentHome home_{"qv-agent-capture-e2e"};
  std::map<std::string, std::string> env_;
};

// The log lines that hold every one of `parts`.
std::size_t lines_with(const std::string& log, const std::vector<std::string>& parts) {
  std::size_t count = 0;
  std::size_t begin = 0;
  while (begin < log.size()) {
    std::size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + begin, end - begin);
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string_view::npos;
    count += all ? 1 : 0;
    begin = end + 1;
  }
  return count;
}

TEST_F(AgentCaptureE2e, AnObservedLiveReachesThePageAndStopsAtLogoutAndAtQuit) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  site_.set_live("rosa", "7001", kRoom);
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file());

  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed));

  ASSERT_EQ(site_.push_frame(webcast::msg_frame({rose(102), chat(103, "qué tal")})), 1u);
  // The items come in the feed's next batch, and the status that follows it counts them.
  ASSERT_TRUE(read_until(
      page, feed,
      [](const PageFeed& seen) {
        return seen.texts().size() == 2 && !seen.statuses.empty() && seen.statuses.back()["counters"]["comments"] == 2;
      },
      kLiveWait))
      << "the pushed gift and comment never reached the page";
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
  const json after = page.invoke("capture_status");
  EXPECT_EQ(after["result"]["state"], "idle") << "the capture stopped before the logout answered";
  EXPECT_EQ(after["result"]["lastError"], "user_stop");
  ASSERT_TRUE(read_until(page, feed, last_status_is("idle"), kLiveWait));
  EXPECT_EQ(feed.statuses.back()["lastError"], "user_stop");

  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  PageFeed second;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, second));
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  EXPECT_FALSE(agent.group_alive()) << "the agent's Chromium went with it";

  const std::string log = logs();
  EXPECT_EQ(lines_with(log, {"capture.live.ended", "user_stop"}), 2u) << "both lives closed, the second by the quit";
  EXPECT_EQ(lines_with(log, {"capture.exit_stop_timeout"}), 0u);
}

TEST_F(AgentCaptureE2e, AnAccountDeletedNoticeOnTheControlChannelStopsTheCapture) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  qv::testing::WsEndpoint control = cloud_.websocket("/v1/agent/control");
  site_.set_live("rosa", "7001", kRoom);
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page));
  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed));
  ASSERT_TRUE(control.wait_for([](const auto& seen) { return !seen.empty() && !seen.back().received.empty(); }))
      << "the control channel never said hello";

  control.push(R"({"v":1,"type":"session.ended","id":"e","data":{"reason":"account_deleted"}})");
  ASSERT_TRUE(read_until(page, feed, last_status_is("idle"), kLiveWait)) << "the capture kept running";
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  EXPECT_EQ(lines_with(logs(), {"capture.account_deleted_stop"}), 1u);
}

}  // namespace
}  // namespace qv::app::main::e2e
