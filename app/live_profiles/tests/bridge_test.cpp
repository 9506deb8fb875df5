// Tests of the capture bridge: which events reach the orchestrator and when it is armed; the
// live game cleared when capture stops; the game watch.
#include "live_profiles/services/bridge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "runtime_fixture.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace bridge_test {
namespace {

using namespace testing;
namespace tc = tiktok_capture;

// Drives LiveBridge and the capture tasks against recording or real parts and checks what each
// step leaves behind. The table test calls the bridge directly: the current live and the test-mode
// flag are locals that the bridge reads through callbacks, and the feed logs arm, disarm and push
// entries. The half-second test runs run_bridge on a test loop with a virtual clock, so time moves
// only when the test moves it. The live game test runs run_live_game over a channel that is filled
// and closed beforehand, and the last test feeds GameWatch a sequence of games.
struct BridgeStep {
  const char* registry;  // the registry's current live before the step; nullptr: none
  // Tick calls sync_armed_live directly; the other three go through on_event.
  enum { Event, Started, Ended, Tick } what;
  // Left nullptr for Tick, which does not read it.
  const char* live;  // the live of the event, start or end
  // What the feed records during this step alone, in order; an empty list means the step must
  // leave no trace.
  std::vector<std::string> feed;
  bool test_mode = false;
};

tc::CaptureEvent started(const char* live) {
  tc::LiveInfo info;
  info.room_id = "7";
  info.unique_id = "rosa";
  info.live_id = uuid(live);
  return tc::LiveStarted{info};
}

TEST(LiveBridge, ArmsFollowsAndForwardsOnlyTheCurrentLive) {
  const std::string a = kLiveA;
  const std::string b = kLiveB;
  struct Case {
    const char* name;
    std::vector<BridgeStep> steps;
  };
  // The registry and the bus can disagree. In the case of a live not yet taken, Started arms A
  // while the registry is empty, A's comment is pushed, a tick with the registry still empty keeps
  // A armed, and Ended disarms it, so the next comment is dropped. A live armed from the registry
  // is different: once the registry is empty, the next tick disarms it.
  const Case cases[] = {
      {"another live's event is never queued",
       {{kLiveA, BridgeStep::Tick, nullptr, {"arm " + a}}, {kLiveA, BridgeStep::Event, kLiveB, {}}}},
      {"no current live: nothing is queued", {{nullptr, BridgeStep::Event, kLiveA, {}}, {nullptr, BridgeStep::Tick, nullptr, {}}}},
      {"the first event arms before it is queued", {{kLiveA, BridgeStep::Event, kLiveA, {"arm " + a, "push tt:1"}}}},
      {"an armed live's events go straight through",
       {{kLiveA, BridgeStep::Started, kLiveA, {"arm " + a}}, {kLiveA, BridgeStep::Event, kLiveA, {"push tt:1"}}}},
      {"a second live-ended does nothing",
       {{kLiveA, BridgeStep::Tick, nullptr, {"arm " + a}},
        {nullptr, BridgeStep::Ended, kLiveA, {"disarm"}},
        {nullptr, BridgeStep::Ended, kLiveA, {}}}},
      {"a live the registry has not taken yet is the one started on the bus",
       {{nullptr, BridgeStep::Started, kLiveA, {"arm " + a}},
        {nullptr, BridgeStep::Event, kLiveA, {"push tt:1"}},
        {nullptr, BridgeStep::Tick, nullptr, {}},
        {nullptr, BridgeStep::Ended, kLiveA, {"disarm"}},
        {nullptr, BridgeStep::Event, kLiveA, {}}}},
      {"a new current live disarms the old one and arms it",
       {{kLiveA, BridgeStep::Tick, nullptr, {"arm " + a}}, {kLiveB, BridgeStep::Tick, nullptr, {"disarm", "arm " + b}}}},
      {"the live going away disarms at the tick",
       {{kLiveA, BridgeStep::Tick, nullptr, {"arm " + a}}, {nullptr, BridgeStep::Tick, nullptr, {"disarm"}}}},
      {"test mode forwards every live event",
       {{nullptr, BridgeStep::Event, kLiveB, {"push tt:1"}, true},
        {kLiveA, BridgeStep::Event, kLiveB, {"push tt:1"}, true}}},
  };
  for (const Case& c : cases) {
    // Feed and bridge are new for each case, so an armed live cannot leak from one case into the
    // next.
    auto feed = std::make_shared<RecordingFeed>();
    std::optional<text::Uuid> registry;
    bool test_mode = false;
    // The callbacks capture the locals by reference, so a step's change is seen at the bridge's
    // next call. The locals are declared before the bridge and therefore outlive it.
    LiveBridge bridge(BridgeParts{.current_live_id = [&] { return registry; },
                                  .feed = feed,
                                  .test_mode = [&] { return test_mode; }});
    for (const BridgeStep& step : c.steps) {
      // Set before the action, because the bridge must meet the step's event or tick with this
      // live already current.
      registry = step.registry ? std::optional(uuid(step.registry)) : std::nullopt;
      test_mode = step.test_mode;
      switch (step.what) {
        case BridgeStep::Event:
          bridge.on_event(comment_event(step.live, "hola"));
          break;
        case BridgeStep::Started:
          bridge.on_event(started(step.live));
          break;
        case BridgeStep::Ended:
          bridge.on_event(tc::LiveEnded{uuid(step.live), 0, tc::EndReason::UserStop});
          break;
        case BridgeStep::Tick:
          bridge.sync_armed_live();
          break;
      }
      EXPECT_EQ(feed->take(), step.feed) << c.name;
    }
  }
}

TEST(LiveBridge, TaskChecksAtOnceAndEveryHalfSecondAndEndsWithTheSubscription) {
  async::testing::Loop loop;
  async::VirtualClock clock;
  auto feed = std::make_shared<RecordingFeed>();
  std::optional<text::Uuid> registry;
  // Without a test_mode function the bridge must still arm and forward as usual.
  auto bridge = std::make_shared<LiveBridge>(BridgeParts{.current_live_id = [&] { return registry; }, .feed = feed, .test_mode = {}});
  auto [tx, rx] = async::bounded<tc::SharedCaptureEvent>(8);
  auto task = loop.start(run_bridge(std::move(rx), bridge, clock));
  // The task makes its first check here, while the registry is still empty, and then waits. The
  // live set on the next line can be noticed only at a later check.
  loop.run();
  registry = uuid(kLiveA);
  // One millisecond short of the interval nothing may be armed; the single millisecond added below
  // completes it and brings the arm.
  clock.advance(kArmCheckMs - 1);
  loop.run();
  EXPECT_TRUE(feed->take().empty());
  clock.advance(1);
  loop.run();
  EXPECT_EQ(feed->take(), (std::vector<std::string>{std::string("arm ") + kLiveA}));
  // The clock stands still from here on, so the push must come from the received event and not
  // from a periodic check.
  ASSERT_EQ(tx.try_send(std::make_shared<const tc::CaptureEvent>(comment_event(kLiveA, "hola"))), async::TrySend::Sent);
  loop.run();
  EXPECT_EQ(feed->take(), (std::vector<std::string>{"push tt:1"}));
  // Closing the sender ends the subscription, and the task must return without waiting for its
  // next check to fall due.
  tx.close();
  loop.run();
  EXPECT_TRUE(task.returned());
}

class LiveGameTask : public ServiceFixture {};

TEST_F(LiveGameTask, ClearsTheLiveGameOnceWhenCaptureStops) {
  // The aliasing constructor with an empty owner gives a pointer that never deletes its target.
  // The service stays the fixture's own, and the fixture outlives this pointer.
  const std::shared_ptr<ActiveService> active(std::shared_ptr<void>(), &*active_);
  const auto status = [](tc::CaptureState state) {
    tc::CaptureStatus out;
    out.state = state;
    return std::make_shared<const tc::CaptureEvent>(out);
  };
  const std::string game = "01890a5d-ac96-774b-bcce-b302099a80aa";
  // The first step has set_game false and relies on this game being set already.
  static_cast<void>(run(active->set_live_game(game)));
  struct Step {
    bool set_game;
    std::vector<tc::CaptureState> states;
    bool game_left;
  };
  // The service is shared by all steps, so each one starts from what the last one left. Step two
  // sets the game and keeps it, step three begins with that game and clears it, and step four runs
  // the same kind of stop with no game set.
  const Step steps[] = {
      {false, {tc::CaptureState::Streaming, tc::CaptureState::Idle}, false},
      {true, {tc::CaptureState::Idle}, true},  // idle after idle is no stop
      {false, {tc::CaptureState::Connecting, tc::CaptureState::Streaming, tc::CaptureState::Ended}, false},
      {false, {tc::CaptureState::Streaming, tc::CaptureState::Idle}, false},  // nothing to clear
  };
  for (const Step& step : steps) {
    if (step.set_game) static_cast<void>(run(active->set_live_game(game)));
    // Each step gets its own channel and its own task, so the lone Idle of step two has no running
    // capture before it.
    auto [tx, rx] = async::bounded<tc::SharedCaptureEvent>(8);
    for (tc::CaptureState state : step.states) ASSERT_EQ(tx.try_send(status(state)), async::TrySend::Sent);
    // Events already queued are still delivered after the close, and the task then ends. Without
    // the close, run would wait for another event.
    tx.close();
    run(run_live_game(std::move(rx), active));
    EXPECT_EQ(active->live_game().has_value(), step.game_left);
  }
}

TEST(GameWatch, ChangesOnlyWhenTheGameDiffers) {
  GameWatch watch;
  const std::optional<std::string> none;
  const std::optional<std::string> g1 = "g1";
  const std::optional<std::string> g2 = "g2";
  // One watch sees the whole sequence. The first entry shows that a new watch starts from no game,
  // and going from g2 back to none counts as a change just as a new game does.
  const struct {
    std::optional<std::string> seen;
    bool changed;
  } steps[] = {{none, false}, {g1, true}, {g1, false}, {g1, false}, {g2, true}, {none, true}, {none, false}};
  for (const auto& step : steps) EXPECT_EQ(watch.changed(step.seen), step.changed) << step.seen.value_or("none");
}

}  // namespace
}  // namespace bridge_test
}  // namespace qv::app::live_profiles
