// Tests of the activity journal (cap, changes, how a run's end closes an entry), the event summary
// and the latency percentiles.
#include "qv/live_actions/journal.hpp"

#include <gtest/gtest.h>

#include "event_fixture.hpp"
#include "qv/live_actions/metrics.hpp"

namespace qv::live_actions {
namespace journal_test {
namespace {

using namespace std::chrono_literals;

CompiledRule two_step_rule() {
  CompiledRule rule;
  rule.rule_id = "r";
  rule.name = "Gracias";
  rule.labels = {{StepKind::Say, "Decir «Gracias»"}, {StepKind::Keys, "F5"}};
  return rule;
}

EventSummary summary() { return summarize_event(testing::event_of(EventKind::Follow), 0, 1000); }

std::vector<std::string> statuses(const ActivityEntry& entry) {
  std::vector<std::string> out{std::string(as_str(entry.status))};
  for (const ActivityAction& line : entry.actions) out.emplace_back(as_str(line.status));
  return out;
}

TEST(ActivityJournal, KeepsTheNewest200) {
  ActivityJournal journal;
  const CompiledRule rule = two_step_rule();
  for (std::uint64_t id = 1; id <= 250; ++id) journal.add(queued_entry(id, rule, summary()));
  EXPECT_EQ(journal.size(), kMaxJournalEntries);
  EXPECT_EQ(journal.find(50), nullptr);
  ASSERT_NE(journal.find(51), nullptr);
  EXPECT_TRUE(journal.newest(0).empty());
  const auto newest = journal.newest(3);
  ASSERT_EQ(newest.size(), 3U);
  EXPECT_EQ(newest[0].run_id, 250U);
  EXPECT_EQ(newest[2].run_id, 248U);
  EXPECT_EQ(journal.newest(1000).size(), kMaxJournalEntries);

  // Changes of entries that left the journal are not handed out.
  const auto changes = journal.take_changes();
  ASSERT_EQ(changes.size(), kMaxJournalEntries);
  EXPECT_EQ(changes.front().run_id, 51U);
  EXPECT_FALSE(journal.has_changes());
  journal.action_running(51, 0);
  journal.action_running(51, 1);
  journal.action_running(9999, 0);
  const auto later = journal.take_changes();
  ASSERT_EQ(later.size(), 1U);
  EXPECT_EQ(statuses(later[0]), (std::vector<std::string>{"queued", "running", "running"}));
}

TEST(ActivityJournal, ClosingByOutcome) {
  struct Case {
    const char* name;
    std::function<void(ActivityJournal&)> progress;
    std::optional<SkipReason> outcome;
    std::vector<std::string> statuses;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"completed", [](ActivityJournal& j) { j.action_done(1, 0); }, std::nullopt, {"done", "done", "done"}, {}},
      {"every action failed",
       [](ActivityJournal& j) {
         j.action_failed(1, 0, "tts_failed", "VOICE_ENGINE_INIT");
         j.action_failed(1, 1, "input_failed", "OS");
       },
       std::nullopt, {"failed", "failed", "failed"}, "tts_failed"},
      {"one done one failed", [](ActivityJournal& j) { j.action_failed(1, 1, "input_failed", "OS"); }, std::nullopt,
       {"done", "done", "failed"}, "input_failed"},
      {"every action skipped",
       [](ActivityJournal& j) {
         j.action_skipped(1, 0, SkipReason::InputDisabled);
         j.action_skipped(1, 1, SkipReason::RateLimit);
       },
       std::nullopt, {"skipped", "skipped", "skipped"}, "input_disabled"},
      {"profile change", [](ActivityJournal& j) { j.action_running(1, 0); }, SkipReason::ProfileChanged,
       {"cancelled", "cancelled", "cancelled"}, "disarmed"},
      {"cancelled by the user", [](ActivityJournal& j) { j.action_done(1, 0); }, SkipReason::CancelledByUser,
       {"cancelled", "done", "cancelled"}, "cancelled_by_user"},
      {"stale", [](ActivityJournal&) {}, SkipReason::Stale, {"skipped", "skipped", "skipped"}, "stale"},
  };
  for (const Case& c : cases) {
    ActivityJournal journal;
    journal.add(queued_entry(1, two_step_rule(), summary()));
    c.progress(journal);
    const auto closed = journal.close(1, c.outcome);
    const ActivityEntry& entry = *journal.find(1);
    EXPECT_EQ(closed, entry.status) << c.name;
    EXPECT_EQ(statuses(entry), c.statuses) << c.name;
    EXPECT_EQ(entry.reason, c.reason) << c.name;
  }
  ActivityJournal empty;
  CompiledRule no_steps = two_step_rule();
  no_steps.labels.clear();
  empty.add(queued_entry(7, no_steps, summary()));
  EXPECT_EQ(empty.close(7, std::nullopt), ActionStatus::Done);
  EXPECT_EQ(empty.close(8, std::nullopt), std::nullopt);
}

TEST(ActivityJournal, FinishedLinesDoNotChangeAndTargetSkipsCarryTheApplications) {
  ActivityJournal journal;
  journal.add(queued_entry(1, two_step_rule(), summary()));
  journal.action_done(1, 0);
  journal.action_failed(1, 0, "tts_failed", "X");
  journal.action_target_skipped(1, 1, "game.exe", "terminal");
  const ActivityEntry& entry = *journal.find(1);
  EXPECT_EQ(entry.actions[0].status, ActionStatus::Done);
  EXPECT_FALSE(entry.actions[0].code.has_value());
  EXPECT_EQ(entry.actions[1].reason, "target");
  EXPECT_EQ(entry.reason, "target");
  EXPECT_EQ(entry.detail, (EntryDetail{std::nullopt, "game.exe", "terminal"}));

  journal.add(queued_entry(2, two_step_rule(), summary()));
  journal.action_skipped(2, 0, SkipReason::InputDisabled);
  journal.action_target_skipped(2, 1, "game.exe", "terminal");
  EXPECT_EQ(journal.find(2)->reason, "input_disabled");
  EXPECT_FALSE(journal.find(2)->detail.has_value());
}

TEST(ActivityJournal, SkippedEntries) {
  const ActivityEntry cooling = skipped_entry(5, two_step_rule(), summary(), SkipReason::Cooldown, 1200);
  EXPECT_EQ(statuses(cooling), (std::vector<std::string>{"skipped", "skipped", "skipped"}));
  EXPECT_EQ(cooling.reason, "cooldown");
  EXPECT_EQ(cooling.detail->remaining_ms, 1200U);
  EXPECT_EQ(cooling.rule_name, "Gracias");
  const ActivityEntry full = skipped_entry(6, two_step_rule(), summary(), SkipReason::QueueFull, std::nullopt);
  EXPECT_FALSE(full.detail.has_value());
}

TEST(EventSummary, TriggerLabelsAndCounts) {
  RuleEvent gift = testing::plain_gift("5655", 3);
  EXPECT_EQ(summarize_event(gift, 3, 9).trigger, (TriggerInfo{"gift", "Rose", 3}));
  gift.gift->name = "  ";
  EXPECT_EQ(summarize_event(gift, 0, 9).trigger, (TriggerInfo{"gift", "5655", 1}));
  const std::string long_comment(100, 'c');
  EXPECT_EQ(summarize_event(testing::comment(long_comment), 0, 9).trigger.label, std::string(80, 'c'));
  EXPECT_EQ(summarize_event(testing::likes(15, 900), 0, 9).trigger, (TriggerInfo{"like", "15 me gusta", 15}));
  const EventSummary follow = summarize_event(testing::event_of(EventKind::Follow), 0, 9);
  EXPECT_EQ(follow.trigger, (TriggerInfo{"follow", std::nullopt, 1}));
  EXPECT_EQ(follow.nickname, "Rosa");
  EXPECT_EQ(follow.ts_ms, 9);
}

TEST(LatencySamples, RankPercentilesWithoutInterpolation) {
  LatencySamples samples;
  EXPECT_FALSE(samples.percentile_ms(0.5).has_value());
  samples.add(1500us);
  EXPECT_EQ(samples.percentile_ms(0.5), 1.5);
  EXPECT_EQ(samples.percentile_ms(0.95), 1.5);

  LatencySamples hundred;
  for (int ms = 100; ms >= 1; --ms) hundred.add(std::chrono::milliseconds(ms));
  EXPECT_EQ(hundred.percentile_ms(0.5), 50.0);
  EXPECT_EQ(hundred.percentile_ms(0.95), 95.0);
  EXPECT_EQ(hundred.percentile_ms(0.0), 1.0);
  EXPECT_EQ(LatencySamples{}.size(), 0U);

  LatencySamples capped;
  for (std::size_t i = 0; i < kMaxLatencySamples; ++i) capped.add(1s);
  capped.add(2s);
  EXPECT_EQ(capped.size(), kMaxLatencySamples);
  for (std::size_t i = 0; i < kMaxLatencySamples - 1; ++i) capped.add(2s);
  EXPECT_EQ(capped.percentile_ms(0.0), 2000.0) << "the first 1024 samples are gone";
}

TEST(SkipReasons, TextsAndJournalTexts) {
  EXPECT_EQ(as_str(SkipReason::NotArmed), "not_armed");
  EXPECT_EQ(as_str(SkipReason::CancelledByUser), "cancelled_by_user");
  EXPECT_EQ(as_str(SkipReason::ProfileChanged), "profile_changed");
  EXPECT_EQ(journal_text(SkipReason::ProfileChanged), "disarmed");
  EXPECT_EQ(journal_text(SkipReason::Stale), "stale");
  OrchestratorMetrics metrics;
  metrics.add_skipped(SkipReason::QueueFull, 3);
  EXPECT_EQ(metrics.skipped_for(SkipReason::QueueFull), 3U);
  EXPECT_EQ(metrics.skipped_for(SkipReason::Stale), 0U);
}

}  // namespace
}  // namespace journal_test
}  // namespace qv::live_actions
