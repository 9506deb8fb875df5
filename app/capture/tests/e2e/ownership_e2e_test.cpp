// End-to-end ownership check: an own-live capture in a real headless Chromium whose user signs in
// to the local stand-in for the TikTok web when asked, verified with the cloud stand-in by the
// real ownership verifier over a real database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/runner/capture_runner.hpp"
#include "capture/runner/devtools_ports.hpp"
#include "capture/service/runner_task.hpp"
#include "qv/async/select.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"
#include "../ownership_fixture.hpp"
#include "signing_in_user.hpp"

namespace qv::app::capture {
namespace ownership_e2e_test {
namespace {

using tiktok_capture::CaptureState;

constexpr std::int64_t kWaitMs = 60'000;
constexpr std::int64_t kRoomNumber = 7350000000000000001;

class OwnershipE2e : public testing::VerifierFixture {
 protected:
  void SetUp() override {
    auto chrome = tiktok_capture::find_chrome(tiktok_capture::platform_chrome_search());
    if (!chrome) GTEST_SKIP() << "no Chromium on this machine";
    chrome_path = *chrome;
    profile = folder.path() / "chrome-profile";
    site.set_account({"7001", "ana.live", "Ana"});
    site.set_live("ana.live", "7001", "7350000000000000001");
    cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{}})");
    sign_in();
  }

  // The first streaming snapshot on the bus, or nothing when the session never got there.
  std::optional<tiktok_capture::CaptureStatus> wait_streaming() {
    return async::block_on(runtime, [this]() -> boost::asio::awaitable<std::optional<tiktok_capture::CaptureStatus>> {
      const std::int64_t deadline = system_clock.mono_ms() + kWaitMs;
      for (;;) {
        auto got = co_await async::select(*receiver, async::Deadline{system_clock, deadline});
        if (got.index() == 1 || !std::get<0>(got)) co_return std::nullopt;
        const auto* status = std::get_if<tiktok_capture::CaptureStatus>(&**std::get<0>(got));
        if (status != nullptr && status->state == CaptureState::Streaming) co_return *status;
      }
    }());
  }

  RunnerTask start_own_capture() {
    receiver.emplace(async::block_on(runtime, bus.subscribe()));
    RunnerContext context;
    context.settings.launch = LaunchSettings{chrome_path, profile, true};
    context.settings.tiktok_origin = site.base_url();
    context.settings.cloud_base_url = cloud.base_url();
    context.ports.launcher = std::make_shared<testing::UserLauncher>(system_clock);
    context.ports.ownership = std::make_shared<OwnershipVerifier>(parts());
    context.ports.start_gift_catalogue = devtools_gift_catalogue(runtime.executor(), site.base_url());
    context.observer = false;
    context.bus = bus;
    context.status = std::make_shared<StatusCell>();
    context.methods = std::make_shared<MethodNames>();
    context.clock = &system_clock;
    auto [tx, rx] = async::bounded<bool>(1);
    stop.emplace(std::move(tx));
    return RunnerTask::spawn(runtime.executor(), capture_runner_task(std::move(context), std::move(rx)));
  }

  qv::testing::FakeLive site;
  async::SystemClock system_clock;
  tiktok_capture::CaptureBus bus;
  std::optional<tiktok_capture::CaptureBus::Receiver> receiver;
  std::optional<StopSender> stop;
  std::filesystem::path chrome_path;
  std::filesystem::path profile;
};

TEST_F(OwnershipE2e, AnotherUsersTikTokAccountEndsTheSessionWithOwnershipMismatch) {
  plant(aged_row("7001", 60'000));
  const json::Value details = {{"linked_unique_id", "rosa"}, {"presented_unique_id", "ana.live"}};
  cloud.on("POST", std::string(testing::kLinkPath)).reply(403, testing::error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH", details));

  RunnerTask task = start_own_capture();
  ASSERT_TRUE(async::block_on(runtime, task.wait_for(system_clock, kWaitMs)));
  ASSERT_TRUE(task.result().has_value());
  EXPECT_EQ(task.result()->state, CaptureState::Ended);
  EXPECT_EQ(task.result()->last_error, "ownership_mismatch");
  EXPECT_EQ(requests_to(testing::kLinkPath), 1u);
  EXPECT_EQ(row(), std::nullopt) << "a rejected account forgets the cached verification";
  EXPECT_EQ(site.wait_for_webcast_sockets(1, std::chrono::milliseconds(0)), false) << "the live was never opened";
}

TEST_F(OwnershipE2e, TheUsersOwnAccountIsVerifiedAndStreams) {
  cloud.on("POST", std::string(testing::kLinkPath)).reply(200, testing::linked_body());
  namespace webcast = qv::testing::webcast;
  const webcast::UserFields viewer{.id = 5, .username = "viewer5"};
  const std::string chat = webcast::chat_message(
      {.base = {.message_id = 1, .room_id = kRoomNumber}, .user = viewer, .content = "hola"});
  site.set_opening_frames({webcast::msg_frame({{"WebcastChatMessage", chat}})});

  RunnerTask task = start_own_capture();
  const std::optional<tiktok_capture::CaptureStatus> streaming = wait_streaming();
  ASSERT_TRUE(streaming.has_value());
  ASSERT_TRUE(streaming->ownership.has_value());
  EXPECT_EQ(streaming->ownership->result, tiktok_capture::OwnershipResult::Verified);
  ASSERT_TRUE(row().has_value());
  EXPECT_EQ(row()->tiktok_user_id, "7001");

  (void)stop->try_send(true);
  ASSERT_TRUE(async::block_on(runtime, task.wait_for(system_clock, kWaitMs)));
  EXPECT_EQ(task.result()->last_error, "user_stop");
}

}  // namespace
}  // namespace ownership_e2e_test
}  // namespace qv::app::capture
