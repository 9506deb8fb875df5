// Tests of a game's live start: the decision table and the event every request emits.
#include "live_profiles/services/live_start.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"
#include "runtime_fixture.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace live_start_test {
namespace {

using namespace testing;
namespace ls = local_api::live_start;
using tiktok_capture::CaptureState;

class ScriptedCapture final : public LiveCapturePort {
 public:
  CaptureState now = CaptureState::Idle;
  std::optional<std::string> refusal;
  int starts = 0;
  [[nodiscard]] CaptureState state() const override { return now; }
  [[nodiscard]] boost::asio::awaitable<std::optional<std::string>> start() override {
    ++starts;
    co_return refusal;
  }
};

TEST(LiveStart, DecidesStartsAndReportsEveryRequest) {
  struct Case {
    const char* name;
    bool capture;
    bool allowed;
    std::optional<std::string> live;
    CaptureState state;
    std::optional<std::string> refusal;
    local_api::LiveStartOutcome outcome;
    int starts;
    const char* event;  // outcome and reason as the event carries them
  };
  const Case cases[] = {
      {"no capture", false, true, {}, CaptureState::Idle, {}, ls::Failed{"capture_unavailable"}, 0,
       R"("outcome":"failed","platform":"roblox","reason":"capture_unavailable")"},
      {"not allowed, nothing running", true, false, {}, CaptureState::Idle, {}, ls::Disabled{}, 0,
       R"("outcome":"disabled","platform":"roblox","reason":null)"},
      {"a registered live", true, true, kLiveA, CaptureState::Streaming, {}, ls::AlreadyLive{kLiveA}, 0,
       R"("outcome":"already_live","platform":"roblox","reason":null)"},
      {"capture waiting for the live", true, true, {}, CaptureState::WaitingForLive, {}, ls::AlreadyLive{}, 0,
       R"("outcome":"already_live","platform":"roblox","reason":null)"},
      {"idle capture starts", true, true, {}, CaptureState::Ended, {}, ls::Starting{}, 1,
       R"("outcome":"starting","platform":"roblox","reason":null)"},
      {"started meanwhile", true, true, {}, CaptureState::Idle, "already_running", ls::AlreadyLive{}, 1,
       R"("outcome":"already_live","platform":"roblox","reason":null)"},
      {"no Chrome", true, true, {}, CaptureState::Idle, "chrome_not_found", ls::Failed{"chrome_not_found"}, 1,
       R"("outcome":"failed","platform":"roblox","reason":"chrome_not_found")"},
  };
  for (const Case& c : cases) {
    RecordingSink events;
    auto capture = std::make_shared<ScriptedCapture>();
    capture->now = c.state;
    capture->refusal = c.refusal;
    LiveStartService service(LiveStartParts{.capture = c.capture ? capture : nullptr,
                                            .current_live_id = [&] { return c.live; },
                                            .allowed = [&] { return c.allowed; },
                                            .events = events});
    async::testing::Loop loop;
    const auto outcome = loop.finish(service.start(local_api::LiveStartRequest{
        uuid(kLiveB), "Obby", local_api::GamePlatform::Roblox, "http"}));
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(capture->starts, c.starts) << c.name;
    const auto emitted = events.take_payloads();
    ASSERT_EQ(emitted.size(), 1U) << c.name;
    EXPECT_EQ(emitted[0].first, kLiveStartEvent);
    EXPECT_EQ(emitted[0].second.dump(), std::string(R"({"game_id":")") + kLiveB + R"(","game_name":"Obby",)" +
                                             c.event + R"(,"via":"http"})")
        << c.name;
  }
}

}  // namespace
}  // namespace live_start_test
}  // namespace qv::app::live_profiles
