// Tests of the orchestrator's event pipeline, commands and reports, stepped on a fake clock.
#include "qv/live_actions/orchestrator.hpp"

#include <gtest/gtest.h>

#include "orchestrator_fixture.hpp"

namespace qv::live_actions {
namespace orchestrator_test {
namespace {

using namespace std::chrono_literals;
using testing::action;
using testing::compiled_profile;
using testing::event_of;
using testing::rule_json;

// Sends whole events through the orchestrator and checks the outcome from three sides: the status
// counters, the activity list and the reports the sink received. A kWait rule keeps its run in
// flight until the fake clock has moved a full second, so runs can be counted, queued, flushed or
// cancelled while time stands still. Calling clock.advance directly moves time without
// housekeeping; the orchestrator notices at the next event or command, whereas the fixture's
// advance lets it act at once.
const std::string kWait = action("wait", R"("ms": 1000)");
// A gift rule runs once per unit by default, so a gift of 20 asks for 20 runs. The queue tests use
// this to fill the orchestrator with one event.
const std::string kGiftTrigger = R"("trigger": {"type": "gift", "gift_id": "5655", "min_count": 1, "min_diamonds": 0})";

std::vector<std::string> started_rules(const testing::FakeSink& sink) {
  std::vector<std::string> out;
  for (const auto& started : sink.all<RunStarted>()) out.push_back(started.rule_id);
  return out;
}

class OrchestratorPipeline : public testing::OrchestratorTest {};

TEST_F(OrchestratorPipeline, EventsOfAnotherLiveAreRefusedAndTestEventsAccepted) {
  send(command::SetProfile{compiled_profile(rule_json("r", kWait))});
  event(event_of(EventKind::Follow));
  EXPECT_EQ(status().metrics.skipped_for(SkipReason::NotArmed), 1U) << "no live id: nothing is accepted";
  send(command::LiveStarted{testing::kLive});
  RuleEvent other = event_of(EventKind::Follow);
  other.live_id = "01890a5d-ac96-774b-bcce-000000000000";
  event(other);
  const auto entries = activity();
  // One entry for the follow sent before the live began and one for the event of the other live;
  // the status query adds none.
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].status, ActionStatus::Skipped);
  EXPECT_EQ(entries[0].reason, "not_armed");
  other.test = true;
  event(other);
  EXPECT_EQ(sink.all<RunStarted>().size(), 1U) << "a test event passes whatever its live id";
  event(event_of(EventKind::Follow));
  const auto snap = status();
  EXPECT_EQ(snap.metrics.skipped_for(SkipReason::NotArmed), 2U);
  EXPECT_EQ(snap.metrics.runs_enqueued, 1U) << "the test run is not counted";
  // Two refused events, the test event and the accepted follow make 4: test events count as
  // processed though not as enqueued.
  EXPECT_EQ(snap.metrics.events_processed, 4U);
}

TEST_F(OrchestratorPipeline, TestModeAcceptsEverythingAndEndsAfterTenMinutesFlushingRuns) {
  send(command::SetProfile{compiled_profile(rule_json("r", action("wait", R"("ms": 60000)")))});
  send(command::SetTestMode{true});
  EXPECT_EQ(status().arming.test_mode_left_ms, 600000U);
  // The run starts at 599 s and waits 60 s, so it would end by itself at 659 s. Finishing at 600 s
  // can therefore only come from test mode running out.
  advance(599s);
  event(event_of(EventKind::Follow));
  ASSERT_EQ(sink.all<RunStarted>().size(), 1U);
  EXPECT_EQ(status().arming.test_mode_left_ms, 1000U);
  advance(999ms);
  EXPECT_TRUE(sink.all<RunFinished>().empty());
  // Reaches 600 s exactly, which shows that the limit itself already ends the mode.
  advance(1ms);
  const auto finished = sink.all<RunFinished>();
  ASSERT_EQ(finished.size(), 1U);
  EXPECT_EQ(finished[0].dropped, SkipReason::Disarmed);
  EXPECT_FALSE(status().arming.armed);
}

TEST_F(OrchestratorPipeline, HigherPriorityFiresFirstAndEqualPrioritiesGoByRuleId) {
  // Written in the order b, a, c, so neither the document order nor the ids alone could give the
  // expected c, a, b.
  live(compiled_profile(rule_json("b", kWait, R"("priority": 5)") + "," + rule_json("a", kWait, R"("priority": 5)") +
                        "," + rule_json("c", kWait, R"("priority": 9)")));
  event(event_of(EventKind::Follow));
  EXPECT_EQ(started_rules(sink), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(OrchestratorPipeline, CoolingRuleReportsASkipWithTimeLeftOfAtLeastOneMillisecond) {
  live(compiled_profile(rule_json("r", kWait, R"("cooldown_seconds": 30)")));
  event(event_of(EventKind::Follow));
  // Leaves 1 us of the cooldown, which plain truncation to milliseconds would report as 0 left for
  // a rule that is still cooling.
  clock.advance(30s - 1us);
  event(event_of(EventKind::Follow));
  const auto entries = activity(1);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].reason, "cooldown");
  ASSERT_TRUE(entries[0].detail.has_value());
  EXPECT_GE(entries[0].detail->remaining_ms, 1U);
  EXPECT_EQ(status().metrics.skipped_for(SkipReason::Cooldown), 1U);
}

TEST_F(OrchestratorPipeline, UnitsBeyondTheQueueRoomAreOneQueueFullSkip) {
  live(compiled_profile(rule_json("gift", kWait, kGiftTrigger), R"("input": {"max_pending": 10})"));
  // Of the 20 units 4 start at once, 10 fill the pending queue and 6 find no room, so 4 + 10 = 14
  // count as enqueued. The 6 are counted singly in the metrics but share one RunFinished report.
  event(testing::plain_gift("5655", 20));
  const auto snap = status();
  EXPECT_EQ(snap.in_flight, 4U);
  EXPECT_EQ(snap.pending_runs, 10U);
  EXPECT_EQ(snap.metrics.runs_enqueued, 14U);
  EXPECT_EQ(snap.metrics.skipped_for(SkipReason::QueueFull), 6U);
  EXPECT_EQ(snap.rule_counts.at("gift"), (RuleCount{14, 6}));
  const auto dropped = sink.all<RunFinished>();
  ASSERT_EQ(dropped.size(), 1U);
  EXPECT_EQ(dropped[0].dropped, SkipReason::QueueFull);
  EXPECT_EQ(activity(1)[0].reason, "queue_full");
}

TEST_F(OrchestratorPipeline, UserAndGlobalCooldownSkipsLeaveTheRulesOwnCooldownAlone) {
  live(compiled_profile(rule_json("r", kWait, R"("cooldown_seconds": 1, "cooldown_user_seconds": 60)") + "," +
                            rule_json("g", kWait, R"("trigger": {"type": "share"})"),
                        R"("global_cooldown_ms": 10000)"));
  event(event_of(EventKind::Follow));
  const std::int64_t first_ms = clock.now_ms();
  // After 2 s the rule's own cooldown of 1 s has passed, but the user's 60 s and the global 10 s
  // still hold. The follow therefore stops at the user's cooldown and the share, whose rule has
  // none, at the global one.
  clock.advance(2s);
  event(event_of(EventKind::Follow));
  event(event_of(EventKind::Share));
  const auto state = cooldown_state();
  // Still the time of the first run: had the skipped follow been stamped, this would be 2000 ms
  // later.
  EXPECT_EQ(state.cooldowns.at("r"), first_ms);
  const auto snap = status();
  EXPECT_EQ(snap.metrics.skipped_for(SkipReason::UserCooldown), 1U);
  EXPECT_EQ(snap.metrics.skipped_for(SkipReason::GlobalCooldown), 1U);
}

TEST_F(OrchestratorPipeline, RulesFiredCountsEveryRulePastItsAudienceWhetherItQueuesOrNot) {
  live(compiled_profile(rule_json("r", kWait, R"("cooldown_user_seconds": 60)") + "," +
                            rule_json("mods", kWait, R"("audience": ["moderator"])") + "," +
                            rule_json("g", kWait, R"("trigger": {"type": "share"})"),
                        R"("global_cooldown_ms": 10000)"));
  event(event_of(EventKind::Follow));
  EXPECT_EQ(status().metrics.rules_fired, 1U) << "queued; the audience filter stops the other follow rule";
  clock.advance(2s);
  event(event_of(EventKind::Follow));
  EXPECT_EQ(status().metrics.rules_fired, 2U) << "skipped by the user's cooldown";
  event(event_of(EventKind::Share));
  EXPECT_EQ(status().metrics.rules_fired, 3U) << "skipped by the global cooldown";
  RuleEvent test = event_of(EventKind::Share);
  test.test = true;
  event(test);
  EXPECT_EQ(status().metrics.rules_fired, 3U) << "test events are not counted";
}

TEST_F(OrchestratorPipeline, SetProfileFlushesEvenTheSameProfileAndClearsCooldowns) {
  const auto profile = compiled_profile(rule_json("r", kWait, R"("cooldown_seconds": 30)"));
  live(profile);
  event(event_of(EventKind::Follow));
  // Taken after live(), whose own SetProfile may already have flushed, so only the flush of the
  // second SetProfile is measured.
  const int flushes = input->flushes;
  send(command::SetProfile{profile});
  const auto finished = sink.all<RunFinished>();
  ASSERT_EQ(finished.size(), 1U);
  EXPECT_EQ(finished[0].dropped, SkipReason::ProfileChanged);
  // The activity list shows this drop under the text "disarmed", while the report and the metrics
  // keep ProfileChanged.
  EXPECT_EQ(activity(1)[0].reason, "disarmed");
  EXPECT_EQ(input->flushes, flushes + 1);
  EXPECT_TRUE(cooldown_state().cooldowns.empty());
  EXPECT_EQ(status().metrics.skipped_for(SkipReason::ProfileChanged), 1U);
}

TEST_F(OrchestratorPipeline, ClearQueueSparesInFlightRunsAndCancelRunOfAnUnknownIdIsFalse) {
  live(compiled_profile(rule_json("gift", kWait, kGiftTrigger)));
  // Four of the six units fly and two wait, hence the 2 that clear_queue returns.
  event(testing::plain_gift("5655", 6));
  EXPECT_EQ(clear_queue(), 2U);
  EXPECT_EQ(status().in_flight, 4U);
  EXPECT_FALSE(cancel_run(999999));
  const std::uint64_t flying = sink.all<RunStarted>()[0].run_id;
  EXPECT_TRUE(cancel_run(flying));
  // The two cleared runs may be reported before this one, so the check looks at the last report.
  EXPECT_EQ(sink.all<RunFinished>().back().dropped, SkipReason::CancelledByUser);
}

TEST_F(OrchestratorPipeline, TestFireWithAndWithoutARuleId) {
  const auto profile = compiled_profile(rule_json("gift", kWait, kGiftTrigger) + "," + rule_json("f", kWait));
  // No SetProfile was sent: the profile travels with the command, and the rule is looked up in it.
  auto fired = test_fire(profile, testing::plain_gift("5655", 3), std::string("gift"));
  ASSERT_TRUE(fired.has_value()) << "no arming is needed";
  EXPECT_EQ(fired->size(), 3U) << "gift units from the gift's count";
  fired = test_fire(profile, event_of(EventKind::Follow), std::nullopt);
  ASSERT_TRUE(fired.has_value());
  EXPECT_EQ(fired->size(), 1U) << "only the matching rule";
  fired = test_fire(profile, event_of(EventKind::Follow), std::string("nope"));
  ASSERT_FALSE(fired.has_value());
  EXPECT_EQ(fired.error().rule_id, "nope");
  EXPECT_EQ(status().metrics.runs_enqueued, 0U);
  EXPECT_TRUE(activity(1)[0].test);
  // The 3 gift runs and the 1 follow run; the unknown rule id started nothing.
  EXPECT_EQ(cancel_test_runs(), 4U);
}

TEST_F(OrchestratorPipeline, StatusAtMostEvery100MsAndActivityEvery50Ms) {
  live(compiled_profile(rule_json("r", action("wait", R"("ms": 1)"))));
  // live() has just reported at the present clock time, so the 100 ms status interval counts from
  // here.
  sink.events.clear();
  for (int i = 0; i < 10; ++i) {
    event(event_of(EventKind::Follow));
    clock.advance(10ms);
  }
  // The loop sent events at 0, 10, ... 90 ms; this one falls at 100 ms, the first moment at which
  // another status is due.
  event(event_of(EventKind::Follow));
  EXPECT_EQ(sink.all<StatusReport>().size(), 1U) << "100 ms after the last report";
  EXPECT_EQ(sink.all<ActivityReport>().size(), 3U) << "at 0, 50 and 100 ms";
  sink.events.clear();
  advance(1s);
  advance(1s);
  EXPECT_EQ(sink.all<StatusReport>().size(), 1U) << "the changes since, once; then nothing";
}

TEST_F(OrchestratorPipeline, TimerIsHandedEachNewDeadlineOnceTheLastOnePassed) {
  live(compiled_profile(rule_json("r", action("wait", R"("ms": 100)")) + "," +
                        rule_json("s", action("wait", R"("ms": 300)"), R"("trigger": {"type": "share"})")));
  event(event_of(EventKind::Follow));
  const Instant first = clock.now() + 100ms;
  ASSERT_FALSE(timer.armed.empty());
  EXPECT_EQ(timer.armed.back(), first);
  clock.advance(50ms);
  // This wait would end at 50 + 300 = 350 ms, later than the 100 ms deadline the timer already
  // holds.
  event(event_of(EventKind::Share));
  EXPECT_EQ(timer.armed.back(), first) << "a later deadline waits while the earlier one is pending";
  clock.advance(50ms);
  send(command::Wake{});
  // The share's run ends at 350 ms, which is 250 ms after `first`.
  EXPECT_EQ(timer.armed.back(), first + 250ms) << "after the wake the next deadline is handed";
  EXPECT_EQ(sink.all<RunFinished>().size(), 1U);
}

}  // namespace
}  // namespace orchestrator_test
}  // namespace qv::live_actions
