// End-to-end capture sessions: the runner drives a real headless Chromium through the DevTools
// ports against the local stand-in for the TikTok web, and the test watches the capture bus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "capture/runner/capture_runner.hpp"
#include "capture/runner/devtools_ports.hpp"
#include "capture/service/runner_task.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/select.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"

namespace qv::app::capture {
namespace capture_e2e_test {
namespace {

namespace webcast = qv::testing::webcast;
using tiktok_capture::CaptureEvent;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;

constexpr const char* kRoom = "7350000000000000001";
constexpr std::int64_t kRoomNumber = 7350000000000000001;
constexpr std::int64_t kWaitMs = 60'000;

std::string chat_frame(std::int64_t id, const std::string& text) {
  webcast::UserFields user{.id = 5, .username = "viewer5"};
  return webcast::msg_frame(
      {{"WebcastChatMessage", webcast::chat_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = user, .content = text})}});
}

// Reads the bus until `want` matches a message (true) or the time is up (false); everything read
// is appended to `seen`.
template <class Want>
boost::asio::awaitable<bool> read_until(tiktok_capture::CaptureBus::Receiver& receiver, async::Clock& clock,
                                        std::vector<CaptureEvent>& seen, Want want) {
  const std::int64_t deadline = clock.mono_ms() + kWaitMs;
  for (;;) {
    auto got = co_await async::select(receiver, async::Deadline{clock, deadline});
    if (got.index() == 1) co_return false;
    const std::optional<tiktok_capture::SharedCaptureEvent> event = std::move(std::get<0>(got));
    if (!event) co_return false;
    seen.push_back(**event);
    if (want(seen.back())) co_return true;
  }
}

bool is_state(const CaptureEvent& event, CaptureState state) {
  const auto* status = std::get_if<CaptureStatus>(&event);
  return status != nullptr && status->state == state;
}

// A manually linked handle without a browser session, and a gift catalogue upload due.
class ManualLink final : public OwnershipPort {
 public:
  boost::asio::awaitable<LinkContext> link_context() override { co_return LinkContext{"rosa", true}; }
  boost::asio::awaitable<OwnershipDecision> cached_ownership(tiktok_capture::TikTokAccount) override {
    co_return OwnershipDecision{OwnershipDecision::Unavailable{}};
  }
  boost::asio::awaitable<void> fill_user_id(std::string handle, std::string user_id) override {
    std::lock_guard lock(mutex_);
    filled_.push_back(handle + "=" + user_id);
    co_return;
  }
  boost::asio::awaitable<bool> last_gift_upload() override { co_return true; }
  boost::asio::awaitable<void> upload_regional_gifts(tiktok_capture::RegionalGiftCatalogue catalogue) override {
    uploaded_.set_value(std::move(catalogue));
    co_return;
  }

  std::vector<std::string> filled() const {
    std::lock_guard lock(mutex_);
    return filled_;
  }
  std::future<tiktok_capture::RegionalGiftCatalogue> uploaded() { return uploaded_.get_future(); }

 private:
  mutable std::mutex mutex_;  // the runner and the test thread
  std::vector<std::string> filled_;
  std::promise<tiktok_capture::RegionalGiftCatalogue> uploaded_;
};

class CaptureE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    auto chrome = tiktok_capture::find_chrome(tiktok_capture::platform_chrome_search());
    if (!chrome) GTEST_SKIP() << "no Chromium on this machine";
    chrome_path = *chrome;
    profile = std::filesystem::temp_directory_path() /
              ("qv-capture-e2e-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(profile);
    receiver.emplace(async::block_on(runtime, bus.subscribe()));
  }
  void TearDown() override {
    if (!profile.empty()) std::filesystem::remove_all(profile);
  }

  RunnerTask start(std::optional<std::string> handle, std::shared_ptr<OwnershipPort> ownership = nullptr) {
    RunnerContext context;
    context.settings.launch = LaunchSettings{chrome_path, profile, true};
    context.settings.tiktok_origin = site.base_url();
    context.settings.cloud_base_url = "https://api.quorvane.test";
    context.ports.launcher = std::make_shared<DevToolsChromeLauncher>(clock);
    context.ports.ownership = ownership ? ownership : std::make_shared<AcceptAllOwnership>();
    context.ports.start_gift_catalogue = devtools_gift_catalogue(runtime.executor(), site.base_url());
    context.observer = handle.has_value();
    context.unique_id = std::move(handle);
    context.bus = bus;
    context.status = std::make_shared<StatusCell>();
    context.methods = std::make_shared<MethodNames>();
    context.clock = &clock;
    auto [tx, rx] = async::bounded<bool>(1);
    stop.emplace(std::move(tx));
    return RunnerTask::spawn(runtime.executor(), capture_runner_task(std::move(context), std::move(rx)));
  }

  template <class Want>
  bool wait_for(Want want) {
    return async::block_on(runtime, read_until(*receiver, clock, seen, std::move(want)));
  }
  bool wait_done(const RunnerTask& task) { return async::block_on(runtime, task.wait_for(clock, kWaitMs)); }

  std::vector<std::string> live_texts() const {
    std::vector<std::string> texts;
    for (const CaptureEvent& event : seen) {
      if (const auto* live = std::get_if<tiktok_decoder::LiveEvent>(&event); live != nullptr && live->comment) {
        texts.push_back(*live->comment);
      }
    }
    return texts;
  }

  qv::testing::FakeLive site;
  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 2}};
  async::SystemClock clock;
  tiktok_capture::CaptureBus bus;
  std::optional<tiktok_capture::CaptureBus::Receiver> receiver;
  std::optional<StopSender> stop;
  std::filesystem::path chrome_path;
  std::filesystem::path profile;
  std::vector<CaptureEvent> seen;
};

TEST_F(CaptureE2e, ObserverCaptureStreamsTheLiveAndStopsWithUserStop) {
  site.set_live("rosa", "7001", kRoom);
  site.set_opening_frames({chat_frame(101, "hola")});
  RunnerTask task = start("rosa");
  ASSERT_TRUE(wait_for([](const CaptureEvent& e) { return is_state(e, CaptureState::Streaming); }));
  EXPECT_EQ(live_texts(), (std::vector<std::string>{"hola"}));
  const auto started = std::find_if(seen.begin(), seen.end(), [](const CaptureEvent& e) {
    return std::holds_alternative<tiktok_capture::LiveStarted>(e);
  });
  ASSERT_NE(started, seen.end());
  EXPECT_EQ(std::get<tiktok_capture::LiveStarted>(*started).live.room_id, kRoom);

  ASSERT_EQ(site.push_frame(chat_frame(102, "qué tal")), 1U);
  ASSERT_TRUE(wait_for([](const CaptureEvent& e) {
    const auto* live = std::get_if<tiktok_decoder::LiveEvent>(&e);
    return live != nullptr && live->comment && *live->comment == "qué tal";
  }));

  (void)stop->try_send(true);
  ASSERT_TRUE(wait_done(task));
  ASSERT_TRUE(task.result().has_value());
  EXPECT_EQ(task.result()->state, CaptureState::Idle);
  EXPECT_EQ(task.result()->last_error, "user_stop");
  ASSERT_TRUE(wait_for([](const CaptureEvent& e) { return std::holds_alternative<tiktok_capture::LiveEnded>(e); }));
  EXPECT_EQ(std::get<tiktok_capture::LiveEnded>(seen.back()).reason, tiktok_capture::EndReason::UserStop);
}

TEST_F(CaptureE2e, ObserverOfAHandleThatIsNotLiveEndsNotLive) {
  site.set_offline("nadie", "7002");
  RunnerTask task = start("nadie");
  ASSERT_TRUE(wait_done(task));
  ASSERT_TRUE(task.result().has_value());
  EXPECT_EQ(task.result()->state, CaptureState::Ended);
  EXPECT_EQ(task.result()->last_error, "not_live");
  EXPECT_TRUE(live_texts().empty());
}

TEST_F(CaptureE2e, OwnCaptureOfAManuallyLinkedHandleUploadsTheRoomsGiftCatalogue) {
  site.set_live("rosa", "7001", kRoom);
  site.set_opening_frames({chat_frame(201, "hola")});
  site.set_json("/webcast/gift/list/", 200,
                R"({"status_code":0,"data":{"strategy_data":{"rsp_for_strategy":"{\"room_region\":\"ES\"}"},)"
                R"("gifts":[{"id":5655,"name":"Rose","diamond_count":1,"image":{"url_list":["https://g.test/rose.png"]}}]}})");
  auto ownership = std::make_shared<ManualLink>();
  std::future<tiktok_capture::RegionalGiftCatalogue> uploaded = ownership->uploaded();
  RunnerTask task = start(std::nullopt, ownership);
  ASSERT_TRUE(wait_for([](const CaptureEvent& e) { return is_state(e, CaptureState::Streaming); }));
  const auto& streaming = std::get<CaptureStatus>(seen.back());
  EXPECT_TRUE(streaming.no_session_warning);
  EXPECT_EQ(streaming.ownership->result, tiktok_capture::OwnershipResult::ManualUnverified);
  EXPECT_EQ(streaming.live->unique_id, "rosa");
  EXPECT_EQ(ownership->filled(), (std::vector<std::string>{"rosa=7001"}));

  ASSERT_EQ(uploaded.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const tiktok_capture::RegionalGiftCatalogue catalogue = uploaded.get();
  EXPECT_EQ(catalogue.region, "ES");
  EXPECT_EQ(catalogue.room_id, kRoom);
  ASSERT_EQ(catalogue.gifts.size(), 1U);
  EXPECT_EQ(catalogue.gifts[0].name, "Rose");

  (void)stop->try_send(true);
  ASSERT_TRUE(wait_done(task));
  EXPECT_EQ(task.result()->last_error, "user_stop");
}

}  // namespace
}  // namespace capture_e2e_test
}  // namespace qv::app::capture
