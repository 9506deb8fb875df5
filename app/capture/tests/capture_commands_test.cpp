// Tests of the capture commands: argument reading, the replies' JSON, the refusal body, and the
// bounded stop at exit.
#include "capture/commands/capture_commands.hpp"

#include <gtest/gtest.h>

#include "capture/service/shutdown_capture.hpp"
#include "qv/json/json.hpp"
#include "service_fixture.hpp"

namespace qv::app::capture::testing {
namespace capture_commands_test {
namespace {

using tiktok_capture::CaptureState;

TEST(CaptureCommands, StartArguments) {
  const auto observer = json::read_text<CaptureStartArgs>(R"({"req":{"mode":"observer","uniqueId":"@rosa","x":1}})");
  ASSERT_TRUE(observer.has_value());
  EXPECT_EQ(observer->req.mode, CaptureMode::Observer);
  EXPECT_EQ(observer->req.unique_id, "@rosa");
  const auto null_handle = json::read_text<CaptureStartArgs>(R"({"req":{"mode":"own","uniqueId":null}})");
  ASSERT_TRUE(null_handle.has_value());
  EXPECT_FALSE(null_handle->req.unique_id.has_value());
  for (const char* bad : {R"({"req":{}})", R"({"req":{"mode":"spy"}})", R"({"req":{"mode":"own","mode":"own"}})"}) {
    EXPECT_FALSE(json::read_text<CaptureStartArgs>(bad).has_value()) << bad;
  }
}

TEST(CaptureCommands, RefusedStartsAnswerTheErrorBody) {
  ServiceFixture f;
  auto refused = f.loop.finish(capture_start(CaptureStartArgs{{CaptureMode::Observer, "rosa"}}, *f.service));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(json::to_text(json::write(refused.error())), R"({"code":"observer_not_allowed","checked":[]})");
  f.chrome_missing = true;
  refused = f.loop.finish(capture_start(CaptureStartArgs{{CaptureMode::Own, std::nullopt}}, *f.service));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (CaptureErrorBody{"chrome_not_found", {"/usr/bin/chromium", "/opt/google/chrome/chrome"}}));
  const auto rejected = f.capture.sink().events_with_key("capture.start_rejected");
  ASSERT_EQ(rejected.size(), 2U);
  EXPECT_EQ(rejected[1].text("code"), "chrome_not_found");
}

TEST(CaptureCommands, StartStatusAndStopAnswerTheStatusView) {
  ServiceFixture f;
  f.gate.set_observer_allowed(true);
  const auto started = f.loop.finish(capture_start(CaptureStartArgs{{CaptureMode::Observer, "rosa"}}, *f.service));
  ASSERT_TRUE(started.has_value());
  const json::Value view = json::to_value(*started).value();
  EXPECT_EQ(view["state"], "launching");
  EXPECT_EQ(view["observerAllowed"], true);
  EXPECT_EQ(view["maxReconnects"], 3);
  EXPECT_EQ(view["live"], nullptr);
  f.loop.run();
  EXPECT_EQ(capture_status(*f.service).state, CaptureState::Connecting);
  f.gate.set_observer_allowed(false);
  const auto stopped = f.loop.finish(capture_stop(*f.service));
  EXPECT_EQ(stopped.state, CaptureState::Idle);
  EXPECT_EQ(stopped.last_error, "user_stop");
  EXPECT_FALSE(stopped.observer_allowed) << "the flag is read at reply time";
}

TEST(ShutdownCapture, GivesUpAfterThreeSecondsAndTheStopFinishesLater) {
  ServiceFixture f(10'000, std::make_shared<HangingLauncher>());
  ASSERT_TRUE(f.start(CaptureMode::Own).has_value());
  auto shutdown = f.loop.start(shutdown_capture(*f.service));
  f.loop.run();
  f.advance(kShutdownStopBoundMs - 500);
  EXPECT_FALSE(shutdown.done());
  f.advance(500);
  EXPECT_TRUE(shutdown.returned());
  EXPECT_EQ(f.capture.sink().count("capture.exit_stop_timeout"), 1U);
  f.advance(kStopGraceMs);
  EXPECT_EQ(f.service->status().state, CaptureState::Idle) << "the abandoned stop went on to its end";
}

TEST(ShutdownCapture, ReturnsAsSoonAsTheStopIsDone) {
  ServiceFixture f;
  f.gate.set_observer_allowed(true);
  ASSERT_TRUE(f.start(CaptureMode::Observer, "rosa").has_value());
  auto shutdown = f.loop.start(shutdown_capture(*f.service));
  f.loop.run();
  EXPECT_TRUE(shutdown.returned());
  EXPECT_EQ(f.capture.sink().count("capture.exit_stop_timeout"), 0U);
  EXPECT_EQ(f.service->status().state, CaptureState::Idle);
}

}  // namespace
}  // namespace capture_commands_test
}  // namespace qv::app::capture::testing
