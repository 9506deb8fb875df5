// Tests of the capture session's state machine on plain instants: the roads through the states,
// the deadlines, the recovery timeline, the relaunch allowance and the end rule.
#include "capture/lifecycle/lifecycle_machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/log/capture_sink.hpp"

namespace qv::app::capture {
namespace lifecycle_machine_test {
namespace {

using tiktok_capture::CaptureState;
using tiktok_capture::OwnershipResult;
using tiktok_capture::TikTokAccount;
using Names = std::vector<std::string>;

constexpr const char* kOrigin = "https://tt.test";
constexpr std::int64_t kT0 = 5'000'000;
constexpr std::int64_t kSecond = 1'000;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::string describe(const LifecycleEffect& effect) {
  return std::visit(Overloaded{
                        [](const effect::Launch&) { return std::string("launch"); },
                        [](const effect::Attach&) { return std::string("attach"); },
                        [](const effect::CheckCookies&) { return std::string("cookies"); },
                        [](const effect::OpenLogin&) { return std::string("open_login"); },
                        [](const effect::AccountProbe&) { return std::string("probe"); },
                        [](const effect::OwnershipContext&) { return std::string("context"); },
                        [](const effect::OwnershipDecide& e) { return "decide:" + e.account.unique_id; },
                        [](const effect::RoomLookup& e) { return "room:" + e.unique_id; },
                        [](const effect::Navigate& e) { return "navigate:" + e.url; },
                        [](const effect::PageReload&) { return std::string("reload"); },
                        [](const effect::Relaunch& e) {
                          return "relaunch:" + std::to_string(e.delay_ms) + "/" + std::to_string(e.attempt);
                        },
                        [](const effect::Close&) { return std::string("close"); },
                        [](const effect::PublishLiveEnded& e) {
                          return "live_ended:" + std::string(tiktok_capture::as_str(e.reason));
                        },
                    },
                    effect);
}

const TikTokAccount kAna{"7001", "ana.live", "Ana"};

class Machine {
 public:
  explicit Machine(bool observer, std::optional<std::string> handle = std::nullopt)
      : machine(observer, std::move(handle), kOrigin) {}

  // Handles `in` at kT0 + `at_ms` and names the effects.
  Names feed(const LifecycleInput& in, std::int64_t at_ms = 0) {
    Names names;
    for (const LifecycleEffect& effect : machine.handle(in, kT0 + at_ms)) names.push_back(describe(effect));
    return names;
  }
  Names tick(std::int64_t at_ms) { return feed(input::Tick{}, at_ms); }

  // Observer session on "rosa" that has reached streaming at kT0.
  static Machine streaming_observer() {
    Machine m(true, "rosa");
    (void)m.feed(input::Start{});
    (void)m.feed(input::Launched{});
    (void)m.feed(input::Cookies{true});
    (void)m.feed(input::Account{kAna});
    (void)m.feed(input::Room{RoomResult::live("42")});
    (void)m.feed(input::WsCreated{});
    (void)m.feed(input::Frame{});
    return m;
  }

  LifecycleMachine machine;
};

const std::string kLive = std::string("navigate:") + kOrigin + "/@rosa/live";

TEST(LifecycleMachine, OwnSessionGoesFromLaunchToStreamingAndEndsWithTheLive) {
  Machine m(false);
  EXPECT_EQ(m.feed(input::Start{}), (Names{"launch"}));
  EXPECT_EQ(m.machine.state(), CaptureState::Launching);
  EXPECT_EQ(m.feed(input::Launched{}), (Names{"attach", "cookies"}));
  EXPECT_EQ(m.machine.state(), CaptureState::CheckingSession);
  EXPECT_EQ(m.feed(input::Cookies{true}), (Names{"probe"}));
  EXPECT_EQ(m.feed(input::Account{kAna}), (Names{"decide:ana.live"}));
  EXPECT_EQ(m.machine.state(), CaptureState::VerifyingOwnership);
  EXPECT_EQ(m.feed(input::OwnershipDecided{std::nullopt, {OwnershipDecision::Verified{"ana.live", OwnershipResult::VerifiedCached}}}),
            (Names{"room:ana.live"}));
  EXPECT_EQ(m.machine.state(), CaptureState::VerifyingOwnership);
  EXPECT_EQ(m.machine.unique_id(), "ana.live");
  EXPECT_EQ(m.machine.ownership()->result, OwnershipResult::VerifiedCached);
  EXPECT_EQ(m.feed(input::Room{RoomResult::live("42")}), (Names{std::string("navigate:") + kOrigin + "/@ana.live/live"}));
  EXPECT_EQ(m.machine.state(), CaptureState::Connecting);
  EXPECT_TRUE(m.feed(input::WsCreated{}).empty());
  EXPECT_TRUE(m.feed(input::Frame{}).empty());
  EXPECT_EQ(m.machine.state(), CaptureState::Streaming);
  (void)m.feed(input::Control{0});
  EXPECT_EQ(m.machine.state(), CaptureState::Paused);
  (void)m.feed(input::Control{1});
  EXPECT_EQ(m.machine.state(), CaptureState::Streaming);
  EXPECT_EQ(m.feed(input::Control{3}), (Names{"live_ended:live_ended", "close"}));
  EXPECT_EQ(m.machine.state(), CaptureState::Ended);
  EXPECT_EQ(m.machine.last_error(), "live_ended");
  EXPECT_EQ(m.machine.account(), kAna);
  // Ended reads nothing but stop, and stop only goes to idle.
  EXPECT_TRUE(m.feed(input::Frame{}).empty());
  EXPECT_TRUE(m.feed(input::Start{}).empty());
  EXPECT_TRUE(m.feed(input::Stop{}).empty());
  EXPECT_EQ(m.machine.state(), CaptureState::Idle);
  EXPECT_EQ(m.machine.last_error(), "live_ended");
}

TEST(LifecycleMachine, IdleDropsEverythingButStart) {
  Machine m(true, "rosa");
  EXPECT_TRUE(m.feed(input::Launched{}).empty());
  EXPECT_TRUE(m.feed(input::Stop{}).empty());
  EXPECT_EQ(m.machine.state(), CaptureState::Idle);
  EXPECT_EQ(m.feed(input::Start{}), (Names{"launch"}));
  EXPECT_TRUE(m.feed(input::Start{}).empty());
  EXPECT_TRUE(m.feed(input::ChromeLost{true}).empty()) << "a loss while launching is the launch's to report";
  EXPECT_EQ(m.feed(input::LaunchFailed{}), (Names{"close"}));
  EXPECT_EQ(m.machine.last_error(), "launch_failed");
}

TEST(LifecycleMachine, ObserverWithoutALiveEndsNotLiveWithoutANotice) {
  for (const RoomResult::Kind kind : {RoomResult::Kind::NotLive, RoomResult::Kind::NotFound}) {
    Machine m(true, "rosa");
    (void)m.feed(input::Start{});
    (void)m.feed(input::Launched{});
    EXPECT_EQ(m.feed(input::Cookies{false}), (Names{"room:rosa"}));
    EXPECT_TRUE(m.machine.no_session_warning());
    EXPECT_EQ(m.feed(input::Room{RoomResult{kind, ""}}), (Names{"close"}));
    EXPECT_EQ(m.machine.state(), CaptureState::Ended);
    EXPECT_EQ(m.machine.last_error(), "not_live");
  }
}

TEST(LifecycleMachine, ObserverAccountProbeOutcomesAllGoOnToTheRoom) {
  struct Case {
    AccountProbe probe;
    bool warning;
    bool has_account;
  };
  for (const Case& c : {Case{kAna, false, true}, Case{ProbeNoSession{}, true, false}, Case{ProbeUnreadable{}, false, false}}) {
    Machine m(true, "rosa");
    (void)m.feed(input::Start{});
    (void)m.feed(input::Launched{});
    (void)m.feed(input::Cookies{true});
    EXPECT_EQ(m.feed(input::Account{c.probe}), (Names{"room:rosa"}));
    EXPECT_EQ(m.machine.no_session_warning(), c.warning);
    EXPECT_EQ(m.machine.account().has_value(), c.has_account);
    EXPECT_EQ(m.machine.state(), CaptureState::CheckingSession);
  }
}

TEST(LifecycleMachine, OwnAccountUnreadableEndsWithoutANotice) {
  Machine m(false);
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{true});
  EXPECT_EQ(m.feed(input::Account{ProbeUnreadable{}}), (Names{"close"}));
  EXPECT_EQ(m.machine.last_error(), "account_unreadable");
}

TEST(LifecycleMachine, OwnershipDecisions) {
  struct Case {
    const char* name;
    std::optional<std::string> manual;
    OwnershipDecision decision;
    Names effects;
    std::string last_error;  // empty: accepted
    tiktok_capture::OwnershipRecord record;
  };
  const std::vector<Case> cases = {
      {"verified", std::nullopt, {OwnershipDecision::Verified{"ana.live", OwnershipResult::Verified}},
       {"room:ana.live"}, "", {OwnershipResult::Verified, "ana.live", {}, {}}},
      {"mismatch with a manual link captures the manual handle", "manual.h",
       {OwnershipDecision::Mismatch{"linked.h", "ana.live"}}, {"room:manual.h"}, "",
       {OwnershipResult::ManualUnverified, "manual.h", {}, {}}},
      {"mismatch", std::nullopt, {OwnershipDecision::Mismatch{"linked.h", "ana.live"}}, {"close"},
       "ownership_mismatch", {OwnershipResult::Mismatch, {}, "linked.h", "ana.live"}},
      {"taken", std::nullopt, {OwnershipDecision::Taken{}}, {"close"}, "link_tiktok_taken",
       {OwnershipResult::Taken, {}, {}, {}}},
      {"unavailable", std::nullopt, {OwnershipDecision::Unavailable{}}, {"close"}, "ownership_unavailable",
       {OwnershipResult::Unavailable, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    log::ScopedCapture capture;
    Machine m(false);
    (void)m.feed(input::Start{});
    (void)m.feed(input::Launched{});
    (void)m.feed(input::Cookies{true});
    (void)m.feed(input::Account{kAna});
    EXPECT_EQ(m.feed(input::OwnershipDecided{c.manual, c.decision}), c.effects) << c.name;
    EXPECT_EQ(m.machine.ownership(), c.record) << c.name;
    if (c.last_error.empty()) {
      EXPECT_EQ(m.machine.state(), CaptureState::VerifyingOwnership) << c.name;
      EXPECT_EQ(capture.sink().events_with_key("capture.ownership.checked").size(), 1U) << c.name;
    } else {
      EXPECT_EQ(m.machine.state(), CaptureState::Ended) << c.name;
      EXPECT_EQ(m.machine.last_error(), c.last_error) << c.name;
      const auto rejected = capture.sink().events_with_key("capture.ownership.rejected");
      ASSERT_EQ(rejected.size(), 1U) << c.name;
      EXPECT_EQ(rejected[0].text("code"), c.last_error);
    }
  }
}

TEST(LifecycleMachine, ManualLinkWithoutBrowserSessionCapturesTheLinkedHandle) {
  Machine m(false);
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  EXPECT_EQ(m.feed(input::Cookies{false}), (Names{"context"}));
  EXPECT_EQ(m.feed(input::OwnershipContext{{"manual.h", true}}), (Names{"room:manual.h"}));
  EXPECT_TRUE(m.machine.no_session_warning());
  EXPECT_EQ(m.machine.ownership()->result, OwnershipResult::ManualUnverified);
  EXPECT_EQ(m.machine.unique_id(), "manual.h");
}

TEST(LifecycleMachine, LoginWindowPollsCookiesEveryTwoSecondsAndTimesOutAfterFiveMinutes) {
  Machine m(false);
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{false});
  EXPECT_EQ(m.feed(input::OwnershipContext{{}}), (Names{"open_login"}));
  EXPECT_EQ(m.machine.state(), CaptureState::NeedsLogin);
  EXPECT_TRUE(m.tick(1 * kSecond).empty());
  EXPECT_EQ(m.tick(2 * kSecond), (Names{"cookies"}));
  EXPECT_TRUE(m.feed(input::Cookies{false}, 2 * kSecond).empty()) << "polling goes on";
  EXPECT_TRUE(m.feed(input::Account{ProbeNoSession{}}, 2 * kSecond).empty()) << "no session while polling";
  EXPECT_TRUE(m.tick(3 * kSecond).empty());
  EXPECT_EQ(m.tick(4 * kSecond), (Names{"cookies"}));
  EXPECT_EQ(m.tick(299 * kSecond), (Names{"cookies"}));
  EXPECT_EQ(m.tick(300 * kSecond), (Names{"close"}));
  EXPECT_EQ(m.machine.last_error(), "login_timeout");
}

TEST(LifecycleMachine, SignInDuringTheLoginWindowLeadsToTheOwnershipCheck) {
  Machine m(false);
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{false});
  (void)m.feed(input::OwnershipContext{{}});
  (void)m.tick(2 * kSecond);
  EXPECT_EQ(m.feed(input::Cookies{true}, 2 * kSecond), (Names{"probe"}));
  EXPECT_EQ(m.feed(input::Account{kAna}, 2 * kSecond), (Names{"decide:ana.live"}));
  EXPECT_TRUE(m.tick(300 * kSecond).empty()) << "the login deadline is gone";
  EXPECT_EQ(m.machine.state(), CaptureState::VerifyingOwnership);
}

TEST(LifecycleMachine, OwnAccountNotLiveWaitsAndRechecksEveryThirtySeconds) {
  Machine m(false);
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{true});
  (void)m.feed(input::Account{kAna});
  (void)m.feed(input::OwnershipDecided{std::nullopt, {OwnershipDecision::Verified{"ana.live", OwnershipResult::Verified}}});
  EXPECT_TRUE(m.feed(input::Room{RoomResult{RoomResult::Kind::NotLive, ""}}).empty());
  EXPECT_EQ(m.machine.state(), CaptureState::WaitingForLive);
  for (int round = 1; round <= 4; ++round) {
    EXPECT_TRUE(m.tick(round * 30 * kSecond - kSecond).empty()) << round;
    EXPECT_EQ(m.tick(round * 30 * kSecond), (Names{"room:ana.live"})) << round;
    EXPECT_TRUE(m.feed(input::Room{RoomResult{RoomResult::Kind::NotLive, ""}}, round * 30 * kSecond).empty());
  }
  EXPECT_EQ(m.feed(input::Room{RoomResult{RoomResult::Kind::Error, ""}}, 121 * kSecond),
            (Names{std::string("navigate:") + kOrigin + "/@ana.live/live"}))
      << "a failed lookup opens the live page anyway";
  EXPECT_EQ(m.machine.state(), CaptureState::Connecting);
}

TEST(LifecycleMachine, FailedRoomLookupOpensTheLivePage) {
  Machine m(true, "rosa");
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{false});
  EXPECT_EQ(m.feed(input::Room{RoomResult{}}), (Names{kLive}));
  EXPECT_EQ(m.machine.state(), CaptureState::Connecting);
}

TEST(LifecycleMachine, NoSocketWithinTwentySecondsStartsRecovery) {
  Machine m(true, "rosa");
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{false});
  (void)m.feed(input::Room{RoomResult::live("42")});
  EXPECT_TRUE(m.tick(19 * kSecond).empty());
  EXPECT_EQ(m.tick(20 * kSecond), (Names{"room:rosa", "reload"}));
  EXPECT_TRUE(m.machine.recovering());
}

TEST(LifecycleMachine, SocketCreatedWaitsSixtySecondsForTheFirstFrame) {
  Machine m(true, "rosa");
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  (void)m.feed(input::Cookies{false});
  (void)m.feed(input::Room{RoomResult::live("42")});
  (void)m.feed(input::WsCreated{}, 5 * kSecond);
  EXPECT_TRUE(m.tick(20 * kSecond).empty());
  EXPECT_TRUE(m.tick(64 * kSecond).empty());
  EXPECT_EQ(m.tick(65 * kSecond), (Names{"room:rosa", "reload"}));
}

TEST(LifecycleMachine, RecoveryTimelineEndsInARelaunchAtFourMinutes) {
  Machine m = Machine::streaming_observer();
  EXPECT_TRUE(m.tick(59 * kSecond).empty());
  const std::int64_t recovery = 60 * kSecond;  // sixty seconds without a frame
  EXPECT_EQ(m.tick(recovery), (Names{"room:rosa", "reload"}));
  const std::vector<std::pair<std::int64_t, Names>> timeline = {
      {29, {}},
      {30, {"room:rosa"}},
      {60, {"room:rosa", kLive}},
      {90, {"room:rosa"}},
      {120, {"room:rosa", kLive}},
      {150, {"room:rosa"}},
      {180, {"room:rosa", kLive}},
      {210, {"room:rosa"}},
      {239, {}},
      {240, {"room:rosa", "relaunch:3000/1"}},
  };
  for (const auto& [seconds, expected] : timeline) {
    EXPECT_EQ(m.tick(recovery + seconds * kSecond), expected) << "at recovery + " << seconds << " s";
  }
  EXPECT_EQ(m.machine.state(), CaptureState::Reconnecting);
  EXPECT_EQ(m.machine.reconnect_attempt(), 1);
  EXPECT_FALSE(m.machine.recovering());
}

TEST(LifecycleMachine, AFrameEndsRecovery) {
  Machine m = Machine::streaming_observer();
  EXPECT_TRUE(m.feed(input::WsClosed{}, 10 * kSecond) == (Names{"room:rosa", "reload"}));
  EXPECT_TRUE(m.feed(input::WsClosed{}, 11 * kSecond).empty()) << "recovery is already running";
  (void)m.feed(input::Frame{}, 12 * kSecond);
  EXPECT_FALSE(m.machine.recovering());
  EXPECT_TRUE(m.tick(71 * kSecond).empty());
  EXPECT_EQ(m.tick(72 * kSecond), (Names{"room:rosa", "reload"})) << "a fresh silence deadline";
}

TEST(LifecycleMachine, RecoveryToleratesOneNotLiveAnswerAndEndsOnTheSecondInARow) {
  Machine m = Machine::streaming_observer();
  (void)m.feed(input::WsClosed{});
  const RoomResult not_live{RoomResult::Kind::NotLive, ""};
  EXPECT_TRUE(m.feed(input::Room{not_live}).empty());
  EXPECT_TRUE(m.feed(input::Room{RoomResult::live("42")}).empty()) << "a live answer resets the count";
  EXPECT_TRUE(m.feed(input::Room{not_live}).empty());
  EXPECT_EQ(m.machine.state(), CaptureState::Streaming);
  EXPECT_EQ(m.feed(input::Room{not_live}), (Names{"live_ended:live_ended", "close"}));
  EXPECT_EQ(m.machine.last_error(), "live_ended");
}

TEST(LifecycleMachine, FourthChromeLossEndsTheSession) {
  for (const bool crashed : {true, false}) {
    Machine m = Machine::streaming_observer();
    for (std::uint8_t attempt = 1; attempt <= 3; ++attempt) {
      EXPECT_EQ(m.feed(input::ChromeLost{crashed}), (Names{"relaunch:3000/" + std::to_string(attempt)}));
      EXPECT_EQ(m.machine.state(), CaptureState::Reconnecting);
      EXPECT_EQ(m.feed(input::Launched{}), (Names{"attach", kLive})) << "the room is known: straight to the live";
    }
    const std::string code = crashed ? "chrome_crashed" : "browser_closed";
    EXPECT_EQ(m.feed(input::ChromeLost{crashed}), (Names{"live_ended:" + code, "close"}));
    EXPECT_EQ(m.machine.last_error(), code);
  }
}

TEST(LifecycleMachine, AFrameAfterTheThirdRelaunchResetsTheCount) {
  Machine m = Machine::streaming_observer();
  for (int i = 0; i < 3; ++i) {
    (void)m.feed(input::ChromeLost{false});
    (void)m.feed(input::Launched{});
  }
  (void)m.feed(input::Frame{});
  EXPECT_EQ(m.machine.reconnect_attempt(), 0);
  EXPECT_EQ(m.feed(input::ChromeLost{true}), (Names{"relaunch:3000/1"}));
}

TEST(LifecycleMachine, AFailedRelaunchCountsAsALoss) {
  Machine m = Machine::streaming_observer();
  (void)m.feed(input::ChromeLost{false});
  EXPECT_EQ(m.feed(input::LaunchFailed{}), (Names{"relaunch:3000/2"}));
  EXPECT_EQ(m.feed(input::LaunchFailed{}), (Names{"relaunch:3000/3"}));
  EXPECT_EQ(m.feed(input::LaunchFailed{}), (Names{"live_ended:browser_closed", "close"}));
}

TEST(LifecycleMachine, RelaunchBeforeTheRoomWasKnownChecksTheSessionAgain) {
  Machine m(true, "rosa");
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  EXPECT_EQ(m.feed(input::ChromeLost{false}), (Names{"relaunch:3000/1"}));
  EXPECT_EQ(m.feed(input::Launched{}), (Names{"attach", "cookies"}));
  EXPECT_EQ(m.machine.state(), CaptureState::CheckingSession);
}

TEST(LifecycleMachine, StopAfterFramesPublishesUserStopAndGoesIdle) {
  Machine m = Machine::streaming_observer();
  EXPECT_EQ(m.feed(input::Stop{}), (Names{"live_ended:user_stop", "close"}));
  EXPECT_EQ(m.machine.state(), CaptureState::Idle);
  EXPECT_EQ(m.machine.last_error(), "user_stop");
}

TEST(LifecycleMachine, StopBeforeAnyFramePublishesNoNotice) {
  Machine m(true, "rosa");
  (void)m.feed(input::Start{});
  (void)m.feed(input::Launched{});
  EXPECT_EQ(m.feed(input::Stop{}), (Names{"close"}));
  EXPECT_EQ(m.machine.state(), CaptureState::Idle);
}

TEST(LifecycleMachine, InputNamesFollowTheKinds) {
  EXPECT_EQ(input_name(input::Start{}), "start");
  EXPECT_EQ(input_name(input::OwnershipDecided{std::nullopt, {OwnershipDecision::Taken{}}}), "ownership_decided");
  EXPECT_EQ(input_name(input::ChromeLost{}), "chrome_lost");
  EXPECT_EQ(input_name(input::Stop{}), "stop");
}

}  // namespace
}  // namespace lifecycle_machine_test
}  // namespace qv::app::capture
