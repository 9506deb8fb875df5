// Tests of the capture service on a test loop and a virtual clock: the start checks, one session
// at a time, stop and status, and stops that stay within their bound when a runner or a bus
// subscriber stalls.
#include "capture/service/capture_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/gates/account_cut.hpp"
#include "service_fixture.hpp"
#include "qv/async/broadcast.hpp"

namespace qv::app::capture::testing {
namespace capture_service_test {
namespace {

using tiktok_capture::CaptureErrorCode;
using tiktok_capture::CaptureEvent;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;

TEST(CaptureService, StartRefusals) {
  struct Case {
    const char* name;
    bool observer_allowed;
    CaptureMode mode;
    std::optional<std::string> handle;
    CaptureErrorCode expected;
  };
  const std::vector<Case> cases = {
      {"observer mode not allowed", false, CaptureMode::Observer, "rosa", CaptureErrorCode::ObserverNotAllowed},
      {"one character", true, CaptureMode::Observer, "@a", CaptureErrorCode::InvalidUniqueId},
      {"25 characters", true, CaptureMode::Observer, std::string(25, 'a'), CaptureErrorCode::InvalidUniqueId},
      {"a hyphen", true, CaptureMode::Observer, "ro-sa", CaptureErrorCode::InvalidUniqueId},
      {"a non-ASCII letter", true, CaptureMode::Observer, "rosá", CaptureErrorCode::InvalidUniqueId},
      {"no handle", true, CaptureMode::Observer, std::nullopt, CaptureErrorCode::InvalidUniqueId},
  };
  for (const Case& c : cases) {
    ServiceFixture f;
    f.gate.set_observer_allowed(c.observer_allowed);
    const auto started = f.start(c.mode, c.handle);
    ASSERT_FALSE(started.has_value()) << c.name;
    EXPECT_EQ(started.error().kind, c.expected) << c.name;
    EXPECT_TRUE(f.published().empty()) << c.name;
    EXPECT_TRUE(f.launcher->launched_with.empty()) << c.name;
    EXPECT_EQ(f.service->status().state, CaptureState::Idle) << c.name;
  }
}

TEST(CaptureService, OneSessionAtATimeUntilStopped) {
  ServiceFixture f;
  f.gate.set_observer_allowed(true);
  const auto started = f.start(CaptureMode::Observer, "  @some.user_1 ");
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->state, CaptureState::Launching);
  EXPECT_TRUE(started->observer);
  EXPECT_EQ(f.launcher->launched_with, (std::vector<std::string>{"/usr/bin/chromium"}));
  EXPECT_EQ(f.site->calls.back(), "navigate:https://tt.test/@some.user_1/live") << "the handle without its at sign";
  EXPECT_EQ(f.service->status().state, CaptureState::Connecting) << "status reads the running session";
  const std::optional<StartCaptureRequest> running = f.service->running_request();
  ASSERT_TRUE(running.has_value()) << "the request a stopped session could be started again with";
  EXPECT_EQ(running->mode, CaptureMode::Observer);
  EXPECT_EQ(running->unique_id, "  @some.user_1 ");

  const auto again = f.start(CaptureMode::Own);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, CaptureErrorCode::AlreadyRunning);

  (void)f.published();
  const CaptureStatus stopped = f.stop();
  EXPECT_EQ(stopped.state, CaptureState::Idle);
  EXPECT_EQ(stopped.last_error, "user_stop");
  EXPECT_EQ(f.published().back(), "idle");
  EXPECT_EQ(f.service->status(), stopped);
  EXPECT_FALSE(f.service->running_request().has_value());
  EXPECT_TRUE(f.start(CaptureMode::Own).has_value()) << "a stopped session makes room";
}

TEST(CaptureService, OwnStartDropsTheTypedHandleAndIsAdmittedWithoutObserverMode) {
  ServiceFixture f;
  const auto started = f.start(CaptureMode::Own, "someone.else");
  ASSERT_TRUE(started.has_value());
  EXPECT_FALSE(started->observer);
  EXPECT_FALSE(started->unique_id.has_value());
}

TEST(CaptureService, ASessionThatEndedByItselfIsReplacedByTheNextStart) {
  ServiceFixture f;
  f.gate.set_observer_allowed(true);
  f.site->rooms = {not_live_room()};
  ASSERT_TRUE(f.start(CaptureMode::Observer, "rosa").has_value());
  EXPECT_EQ(f.service->status().state, CaptureState::Ended);
  EXPECT_EQ(f.service->status().last_error, "not_live");
  EXPECT_FALSE(f.service->running_request().has_value()) << "an ended session runs no more";
  EXPECT_TRUE(f.start(CaptureMode::Observer, "rosa").has_value());
}

TEST(CaptureService, MissingChromeEndsAtOnceAndPublishesTheEndedSnapshot) {
  ServiceFixture f;
  f.chrome_missing = true;
  const auto started = f.start(CaptureMode::Own);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().kind, CaptureErrorCode::ChromeNotFound);
  EXPECT_EQ(started.error().checked, (std::vector<std::string>{"/usr/bin/chromium", "/opt/google/chrome/chrome"}));
  EXPECT_EQ(f.published(), (std::vector<std::string>{"ended"}));
  EXPECT_EQ(f.service->status().last_error, "chrome_not_found");
}

TEST(CaptureService, StopWithoutASessionAnswersIdleAndPublishesNothing) {
  ServiceFixture f;
  f.chrome_missing = true;
  (void)f.start(CaptureMode::Own);
  (void)f.published();
  for (int round = 0; round < 2; ++round) {
    const CaptureStatus stopped = f.stop();
    EXPECT_EQ(stopped.state, CaptureState::Idle);
    EXPECT_EQ(stopped.last_error, "chrome_not_found") << "the other fields stay";
    EXPECT_TRUE(f.published().empty());
  }
}

TEST(CaptureService, StopAbortsARunnerStuckInAnEffectWithinItsBound) {
  ServiceFixture f(10'000, std::make_shared<HangingLauncher>());
  ASSERT_TRUE(f.start(CaptureMode::Own).has_value());
  auto stopping = f.loop.start(f.service->stop());
  f.loop.run();
  EXPECT_FALSE(stopping.done()) << "the stop signal waits for the launch";
  f.advance(kStopGraceMs - 500);
  EXPECT_FALSE(stopping.done());
  f.advance(500);
  ASSERT_TRUE(stopping.done());
  EXPECT_EQ(stopping.value().state, CaptureState::Idle);
  EXPECT_EQ(f.capture.sink().count("capture.stop_aborted"), 1U);
  EXPECT_EQ(f.published().back(), "idle");
}

TEST(CaptureService, StopOutlastsAStalledSubscriberWithinItsBound) {
  ServiceFixture f(1);  // the fixture's subscriber never reads: every second publication waits
  f.gate.set_observer_allowed(true);
  ASSERT_TRUE(f.start(CaptureMode::Observer, "rosa").has_value());
  auto stopping = f.loop.start(f.service->stop());
  f.loop.run();
  EXPECT_FALSE(stopping.done());
  f.advance(kStopGraceMs + kPublishBoundMs);
  ASSERT_TRUE(stopping.done());
  EXPECT_EQ(stopping.value().state, CaptureState::Idle);
  EXPECT_EQ(f.capture.sink().count("capture.publish_timeout"), 1U);
}

struct ServerMessage {
  std::optional<std::string> reason;
};

TEST(AccountCut, AnAccountDeletedNoticeStopsARunningCaptureOnce) {
  ServiceFixture f;
  f.gate.set_observer_allowed(true);
  ASSERT_TRUE(f.start(CaptureMode::Observer, "rosa").has_value());
  auto sender = async::broadcast<ServerMessage>(2);
  auto reason_of = [](const ServerMessage& m) -> std::optional<std::string_view> { return m.reason; };
  auto cut = f.loop.start(run_account_cut(sender.subscribe(), reason_of, *f.service));
  f.loop.run();
  sender.send({"session_revoked"});
  sender.send({std::nullopt});
  f.loop.run();
  EXPECT_EQ(f.service->status().state, CaptureState::Connecting) << "other notices change nothing";
  sender.send({"account_deleted"});
  f.loop.run();
  EXPECT_EQ(f.service->status().state, CaptureState::Idle);
  EXPECT_EQ(f.capture.sink().count("capture.account_deleted_stop"), 1U);

  for (int i = 0; i < 5; ++i) sender.send({"x"});  // more than the subscription holds
  sender.send({"account_deleted"});                 // nothing runs: the stop finds nothing
  f.loop.run();
  const auto lagged = f.capture.sink().events_with_key("capture.account_cut.lagged");
  ASSERT_EQ(lagged.size(), 1U);
  EXPECT_EQ(lagged[0].field("lost"), log::FieldValue(std::uint64_t{4}));
  EXPECT_EQ(f.launcher->launched_with.size(), 1U);
  { auto gone = std::move(sender); }
  f.loop.run();
  EXPECT_TRUE(cut.returned());
}

TEST(CaptureGate, AdmissionFollowsTheSwitch) {
  CaptureGate gate;
  const CaptureGate copy = gate;
  EXPECT_FALSE(gate.observer_allowed()) << "off until the flags say otherwise";
  EXPECT_EQ(gate.admit(true), Admission::RefuseObserver);
  EXPECT_EQ(gate.admit(false), Admission::Admit);
  copy.set_observer_allowed(true);
  EXPECT_TRUE(gate.observer_allowed()) << "copies share one switch";
  EXPECT_EQ(gate.admit(true), Admission::Admit);
}

}  // namespace
}  // namespace capture_service_test
}  // namespace qv::app::capture::testing
