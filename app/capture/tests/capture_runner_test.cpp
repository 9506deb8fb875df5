// Tests of the capture runner against in-memory Chrome and TikTok ports, on a test loop and a
// virtual clock: whole sessions from launch to their end, as the bus and the fake site see them.
#include "capture/runner/capture_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_browser.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/webcast_encoder.hpp"

namespace qv::app::capture::testing {
namespace capture_runner_test {
namespace {

namespace webcast = qv::testing::webcast;
using tiktok_capture::CaptureEvent;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;
using tiktok_capture::EndReason;
using tiktok_capture::OwnershipResult;
using Names = std::vector<std::string>;

constexpr const char* kOrigin = "https://tt.test";

std::string chat_frame(std::int64_t id, std::int64_t room) {
  webcast::UserFields user{.id = 5, .username = "viewer5"};
  return webcast::msg_frame(
      {{"WebcastChatMessage", webcast::chat_message({.base = {.message_id = id, .room_id = room}, .user = user, .content = "hola"})}});
}

class RunnerFixture {
 public:
  explicit RunnerFixture(std::size_t bus_capacity = tiktok_capture::CaptureBus::kCapacity)
      : clock(1'797'268'805'123, 1'000'000), bus(bus_capacity), receiver(loop.finish(bus.subscribe())) {}
  RunnerFixture(const RunnerFixture&) = delete;
  RunnerFixture& operator=(const RunnerFixture&) = delete;
  // A session still running is stopped, so that its task ends before the loop goes away.
  ~RunnerFixture() {
    if (task && !task->done()) stop();
  }

  // Starts a session and runs it until it waits.
  void start(bool observer, std::optional<std::string> handle = std::nullopt) {
    RunnerContext context;
    context.settings.launch.chrome_path = "/usr/bin/chromium";
    context.settings.tiktok_origin = kOrigin;
    context.settings.cloud_base_url = "https://api.quorvane.test";
    context.ports.launcher = launcher;
    context.ports.ownership = ownership;
    context.ports.start_gift_catalogue = [this](std::shared_ptr<PagePort>, std::string room,
                                                std::shared_ptr<OwnershipPort>) {
      gift_rooms.push_back(room);
      gift_started_after = site->calls.empty() ? "" : site->calls.back();
    };
    context.observer = observer;
    context.unique_id = std::move(handle);
    context.bus = bus;
    context.status = status;
    context.methods = methods;
    context.clock = &clock;
    auto [tx, rx] = async::bounded<bool>(1);
    stop_tx.emplace(std::move(tx));
    task.emplace(loop.start(capture_runner_task(std::move(context), std::move(rx))));
    loop.run();
  }

  void push(CdpEvent event) {
    launcher->browsers.back()->deliver(std::move(event));
    loop.run();
  }
  // Reads the bus until the runner has caught up with everything queued.
  void catch_up() {
    loop.run();
    while (!published().empty()) loop.run();
  }
  void advance(std::int64_t ms) {
    for (std::int64_t done = 0; done < ms; done += 1'000) {
      clock.advance(std::min<std::int64_t>(1'000, ms - done));
      loop.run();
    }
  }
  void stop() {
    (void)stop_tx->try_send(true);
    loop.run();
  }

  // What reached the bus since the last call: "status:<state>", "started:<room>", "<kind>",
  // "ended:<reason>".
  Names published() {
    Names names;
    while (auto event = receiver.try_recv()) {
      if (const auto* s = std::get_if<CaptureStatus>(&**event)) {
        names.push_back("status:" + std::string(tiktok_capture::as_str(s->state)));
        last_status = *s;
      } else if (const auto* started = std::get_if<tiktok_capture::LiveStarted>(&**event)) {
        names.push_back("started:" + started->live.room_id);
      } else if (const auto* live = std::get_if<tiktok_decoder::LiveEvent>(&**event)) {
        names.emplace_back(tiktok_decoder::as_str(live->type));
      } else {
        names.push_back("ended:" + std::string(tiktok_capture::as_str(std::get<tiktok_capture::LiveEnded>(**event).reason)));
      }
    }
    return names;
  }

  CaptureStatus final_status() {
    EXPECT_TRUE(task->returned());
    return task->value();
  }

  log::ScopedCapture capture;
  async::testing::Loop loop;
  async::VirtualClock clock;
  tiktok_capture::CaptureBus bus;
  tiktok_capture::CaptureBus::Receiver receiver;
  std::shared_ptr<FakeSite> site = std::make_shared<FakeSite>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>(site);
  std::shared_ptr<FakeOwnership> ownership = std::make_shared<FakeOwnership>();
  std::shared_ptr<StatusCell> status = std::make_shared<StatusCell>();
  std::shared_ptr<MethodNames> methods = std::make_shared<MethodNames>();
  std::vector<std::string> gift_rooms;
  std::string gift_started_after;  // the site call just before the gift task started
  std::optional<StopSender> stop_tx;
  std::optional<async::testing::Started<CaptureStatus>> task;
  CaptureStatus last_status;
};

TEST(CaptureRunner, ObserverSessionStreamsTheLiveAndStopsWithUserStop) {
  RunnerFixture f;
  f.site->rooms = {live_room("7312")};
  f.start(true, "rosa");
  // The second checking_session snapshot carries the no-session warning.
  EXPECT_EQ(f.published(),
            (Names{"status:launching", "status:checking_session", "status:checking_session", "status:connecting"}));
  EXPECT_TRUE(f.last_status.no_session_warning);
  EXPECT_EQ(f.site->calls, (Names{"cookies", "navigate:https://tt.test/", "fetch:room", "navigate:https://tt.test/@rosa/live"}));
  EXPECT_TRUE(f.gift_rooms.empty()) << "observer sessions fetch no gift catalogue";

  f.push(socket_created());
  f.push(socket_frame(chat_frame(11, 7312)));
  EXPECT_EQ(f.published(), (Names{"started:7312", "comment", "status:streaming"}));
  EXPECT_EQ(f.last_status.counters.comments, 1U);
  ASSERT_TRUE(f.last_status.live.has_value());
  EXPECT_EQ(f.last_status.live->unique_id, "rosa");
  EXPECT_EQ(f.status->get(), f.last_status) << "the shared cell holds what was published";

  f.stop();
  // The stop's own snapshot goes out before its effects run; the live-ended notice follows, then
  // the final snapshot without the live.
  EXPECT_EQ(f.published(), (Names{"status:idle", "ended:user_stop", "status:idle"}));
  const CaptureStatus final_status = f.final_status();
  EXPECT_EQ(final_status.state, CaptureState::Idle);
  EXPECT_EQ(final_status.last_error, "user_stop");
  EXPECT_FALSE(final_status.live.has_value());
  EXPECT_TRUE(f.launcher->browsers.back()->closed);
  EXPECT_EQ(f.methods->names(), (Names{"Page.enable", "Target.getTargets"}));

  const auto changes = f.capture.sink().events_with_key("capture.state.changed");
  ASSERT_EQ(changes.size(), 5U);
  EXPECT_EQ(changes[0].text("from"), "idle");
  EXPECT_EQ(changes[0].text("to"), "launching");
  EXPECT_EQ(changes[0].text("reason"), "start");
  EXPECT_EQ(changes[3].text("reason"), "frame");
  EXPECT_EQ(changes[4].text("from"), "streaming");
  EXPECT_EQ(changes[4].text("to"), "idle");
  EXPECT_EQ(changes[4].text("reason"), "stop");
}

// A bus subscriber that stops reading holds the runner up, so Chrome's events pile up and the
// DevTools stream drops some: the loss is logged at most once a second and shown in the status.
TEST(CaptureRunner, EventsLostBehindAStalledSubscriberAreLoggedOnceASecondAndShownInTheStatus) {
  RunnerFixture f(4);
  f.launcher->event_capacity = 8;
  f.site->rooms = {live_room("7312")};
  f.start(true, "rosa");
  f.catch_up();
  f.push(socket_created());
  f.catch_up();
  const auto stall = [&](std::int64_t first_id) {
    for (std::int64_t id = first_id; id < first_id + 30; ++id) f.push(socket_frame(chat_frame(id, 7312)));
  };
  stall(100);
  const std::uint64_t first_loss = f.launcher->browsers.back()->dropped;
  ASSERT_GT(first_loss, 0U) << "the stalled subscriber made the stream overflow";
  f.catch_up();
  auto lost = f.capture.sink().events_with_key("capture.devtools.events_lost");
  ASSERT_EQ(lost.size(), 1U);
  EXPECT_EQ(lost[0].level, log::Level::Warn);
  EXPECT_EQ(std::get<std::uint64_t>(lost[0].field("count").value()), first_loss);
  const std::string first_text = "se perdieron " + std::to_string(first_loss) + " eventos de Chrome";
  EXPECT_EQ(f.status->get().last_error, first_text);
  EXPECT_EQ(f.last_status.last_error, first_text) << "the published status says so too";
  EXPECT_EQ(f.status->get().state, CaptureState::Streaming) << "the session goes on";

  stall(200);
  const std::uint64_t total = f.launcher->browsers.back()->dropped;
  ASSERT_GT(total, first_loss);
  f.catch_up();
  EXPECT_EQ(f.capture.count("capture.devtools.events_lost"), 1U) << "at most one warning a second";
  f.advance(1'000);
  f.catch_up();
  lost = f.capture.sink().events_with_key("capture.devtools.events_lost");
  ASSERT_EQ(lost.size(), 2U);
  EXPECT_EQ(std::get<std::uint64_t>(lost[1].field("count").value()), total - first_loss);
  EXPECT_EQ(std::get<std::uint64_t>(lost[1].field("total").value()), total);
  EXPECT_EQ(f.status->get().last_error, "se perdieron " + std::to_string(total) + " eventos de Chrome");
}

TEST(CaptureRunner, ObserverOfAHandleThatIsNotLiveEndsByItself) {
  RunnerFixture f;
  f.site->rooms = {FetchResponse{200, R"({"statusCode":19881007})"}};
  f.start(true, "nobody");
  EXPECT_EQ(f.published(),
            (Names{"status:launching", "status:checking_session", "status:checking_session", "status:ended"}));
  const CaptureStatus final_status = f.final_status();
  EXPECT_EQ(final_status.state, CaptureState::Ended);
  EXPECT_EQ(final_status.last_error, "not_live");
  EXPECT_TRUE(f.launcher->browsers.back()->closed);
}

TEST(CaptureRunner, LaunchFailureEndsTheSession) {
  RunnerFixture f;
  f.launcher->fail_next = 1;
  f.start(true, "rosa");
  EXPECT_EQ(f.published(), (Names{"status:launching", "status:ended"}));
  EXPECT_EQ(f.final_status().last_error, "launch_failed");
  const auto logged = f.capture.sink().events_with_key("capture.chrome.launch_failed");
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].text("code"), "launch_failed");
}

TEST(CaptureRunner, LostChromeIsRelaunchedThreeSecondsLaterAndStraightToTheLive) {
  RunnerFixture f;
  f.site->rooms = {live_room("7312")};
  f.start(true, "rosa");
  f.push(socket_created());
  f.push(socket_frame(chat_frame(11, 7312)));
  (void)f.published();

  f.launcher->browsers.back()->exit = ChromeExit::Failed;
  f.launcher->browsers.back()->lose();
  f.loop.run();
  EXPECT_EQ(f.published(), (Names{"status:reconnecting"}));
  EXPECT_EQ(f.last_status.reconnect_attempt, 1);
  EXPECT_TRUE(f.launcher->browsers.back()->closed_quickly);
  EXPECT_EQ(f.launcher->browsers.size(), 1U) << "the relaunch waits 3 s";
  f.advance(2'999);
  EXPECT_EQ(f.launcher->browsers.size(), 1U);
  f.advance(1);
  ASSERT_EQ(f.launcher->browsers.size(), 2U);
  EXPECT_EQ(f.published(), (Names{"status:connecting"}));
  EXPECT_EQ(f.site->calls.back(), "navigate:https://tt.test/@rosa/live");

  f.push(socket_created());
  f.push(socket_frame(chat_frame(12, 7312)));
  EXPECT_EQ(f.published(), (Names{"comment", "status:streaming"})) << "the same live goes on";
  EXPECT_EQ(f.last_status.reconnect_attempt, 0);
  const auto relaunches = f.capture.sink().events_with_key("capture.chrome.relaunch");
  ASSERT_EQ(relaunches.size(), 1U);
}

TEST(CaptureRunner, FourthLossEndsWithChromeCrashedAndALiveEndedNotice) {
  RunnerFixture f;
  f.site->rooms = {live_room("7312")};
  f.start(true, "rosa");
  f.push(socket_created());
  f.push(socket_frame(chat_frame(11, 7312)));
  for (int loss = 1; loss <= 4; ++loss) {
    f.launcher->browsers.back()->exit = ChromeExit::Failed;
    f.launcher->browsers.back()->lose();
    f.loop.run();
    if (loss < 4) f.advance(3'000);
  }
  const CaptureStatus final_status = f.final_status();
  EXPECT_EQ(final_status.last_error, "chrome_crashed");
  EXPECT_EQ(final_status.state, CaptureState::Ended);
  const Names names = f.published();
  ASSERT_GE(names.size(), 2U);
  EXPECT_EQ(names[names.size() - 2], "ended:chrome_crashed");
  EXPECT_EQ(names.back(), "status:ended");
  EXPECT_EQ(f.launcher->browsers.size(), 4U);
}

TEST(CaptureRunner, SilenceReloadsThePageAndLooksTheRoomUp) {
  RunnerFixture f;
  f.site->rooms = {live_room("7312")};
  f.start(true, "rosa");
  f.push(socket_created());
  f.push(socket_frame(chat_frame(11, 7312)));
  f.site->calls.clear();
  f.advance(59'000);
  EXPECT_TRUE(f.site->calls.empty());
  f.advance(1'000);
  EXPECT_EQ(f.site->calls, (Names{"fetch:room", "reload"}));
}

TEST(CaptureRunner, OwnSessionWithAMismatchedAccountEnds) {
  RunnerFixture f;
  f.site->cookies = {{"sessionid", "abc"}};
  f.site->account = FetchResponse{200, R"({"message":"success","data":{"user_id_str":"9","username":"other.one","screen_name":"O"}})"};
  f.ownership->decision = OwnershipDecision{OwnershipDecision::Mismatch{"rosa", "other.one"}};
  f.start(false);
  EXPECT_EQ(f.published(),
            (Names{"status:launching", "status:checking_session", "status:verifying_ownership", "status:ended"}));
  const CaptureStatus final_status = f.final_status();
  EXPECT_EQ(final_status.last_error, "ownership_mismatch");
  ASSERT_TRUE(final_status.ownership.has_value());
  EXPECT_EQ(final_status.ownership->result, OwnershipResult::Mismatch);
  EXPECT_EQ(final_status.ownership->linked_unique_id, "rosa");
  EXPECT_EQ(final_status.ownership->presented_unique_id, "other.one");
  ASSERT_TRUE(final_status.account.has_value());
  EXPECT_EQ(final_status.account->unique_id, "other.one");
}

TEST(CaptureRunner, ManualLinkRecordsTheRoomOwnersIdOnceAndFetchesTheGiftCatalogue) {
  RunnerFixture f;
  f.ownership->context = LinkContext{"rosa", true};
  f.site->rooms = {live_room("7312", "ROSA")};
  f.start(false);
  EXPECT_EQ(f.ownership->filled, (Names{"rosa=7001"}));
  EXPECT_EQ(f.gift_rooms, (Names{"7312"}));
  EXPECT_EQ(f.gift_started_after, "navigate:https://tt.test/@rosa/live")
      << "the catalogue is fetched from the live page, not cut off by its navigation";
  EXPECT_TRUE(f.status->get().no_session_warning);
  EXPECT_EQ(f.status->get().state, CaptureState::Connecting);
  EXPECT_EQ(f.status->get().ownership->result, OwnershipResult::ManualUnverified);

  f.push(socket_created());
  f.push(socket_frame(chat_frame(11, 7312)));
  (void)f.published();
  f.push(CdpEvent{"Network.webSocketClosed", "S1", json::Value{{"requestId", "R1"}}});
  EXPECT_EQ(f.ownership->filled.size(), 1U) << "the recovery's room lookup does not fill it again";
  EXPECT_EQ(f.gift_rooms.size(), 1U) << "one catalogue per room";
  ASSERT_TRUE(f.status->get().live.has_value());
  EXPECT_EQ(f.status->get().live->unique_id, "rosa");
}

TEST(CaptureRunner, OwnSessionWaitsForTheLiveAndStopsWithoutANotice) {
  RunnerFixture f;
  f.site->cookies = {{"sid_tt", "x"}};
  f.site->account = FetchResponse{200, R"({"message":"success","data":{"user_id_str":"9","username":"rosa","screen_name":"R"}})"};
  f.ownership->decision = OwnershipDecision{OwnershipDecision::Verified{"rosa", OwnershipResult::Verified}};
  f.site->rooms = {not_live_room()};
  f.start(false);
  EXPECT_EQ(f.status->get().state, CaptureState::WaitingForLive);
  f.site->calls.clear();
  f.advance(30'000);
  EXPECT_EQ(f.site->calls, (Names{"fetch:room"}));
  f.advance(30'000);
  EXPECT_EQ(f.site->calls, (Names{"fetch:room", "fetch:room"}));
  f.stop();
  const Names names = f.published();
  EXPECT_EQ(names.back(), "status:idle");
  EXPECT_EQ(std::count(names.begin(), names.end(), "ended:user_stop"), 0) << "no live was open";
  EXPECT_EQ(f.final_status().last_error, "user_stop");
}

}  // namespace
}  // namespace capture_runner_test
}  // namespace qv::app::capture::testing
