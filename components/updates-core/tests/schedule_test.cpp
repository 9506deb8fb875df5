// Tests of the scheduler's wake and of the release signals' decisions.
#include "qv/updates_core/schedule.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv::updates_core {
namespace schedule_test {
namespace {

// The fixed version that decisions are measured against. It shares its first two numbers with
// `kNew`, so whether a signal is newer hangs on the third number alone: 45000 is newer than 44153,
// while 40000 in a row below is older.
constexpr Version kRunning{0, 1, 44153};
constexpr Version kNew{0, 1, 45000};
// Six hours in milliseconds (6 * 3600 * 1000). The wake and probe tests derive their expected
// values from it.
constexpr std::int64_t kInterval = 21'600'000;

// One row of the decision table: the facts that go in and the verdict expected back. Rows are
// initialised by position, so moving or inserting a field here means rewriting each row. `{}` in
// the banner and resumed columns is an empty optional.
struct SignalCase {
  const char* name;
  SignalSource source;
  std::optional<Version> version;
  UpdateSettings settings;
  UpdatePhase phase;
  std::optional<std::string> banner;
  // The version whose automatic resume has already been used. With `kNew` here an idle phase no
  // longer starts a confirmed release again.
  std::optional<Version> resumed;
  bool pending;
  // The decision, then a flag that is true in the rows where the confirmed version is taken up
  // again, as in `{ScheduleFetch, true}` for a confirmed release met while idle.
  SignalVerdict verdict;
};

// Builds settings in which just the three remembered versions are set; other members keep their
// defaults. The arguments stand in the order confirmed, postponed, rejected, so `confirming({},
// {}, "0.1.45000")` describes a release that was only rejected.
UpdateSettings confirming(std::optional<std::string> confirmed, std::optional<std::string> postponed = std::nullopt,
                          std::optional<std::string> rejected = std::nullopt) {
  UpdateSettings settings;
  settings.confirmed_version = std::move(confirmed);
  settings.postponed_version = std::move(postponed);
  settings.rejected_version = std::move(rejected);
  return settings;
}

// Each row changes little against a neighbour, so a failing row points to one rule. Where several
// rules could apply, the row fixes which one wins: a pending fetch silences a push of a resumable
// release, but neither the probe nor a manual check.
TEST(SignalDecision, EveryRuleInItsOrder) {
  using enum SignalSource;
  using D = SignalDecision;
  const UpdatePhase idle;
  const UpdatePhase error = UpdatePhase::failed(UpdateFailure::Network);
  const UpdatePhase checking = UpdatePhase::of(PhaseKind::Checking);
  const UpdatePhase offered = UpdatePhase::available("0.1.45000", std::nullopt);
  // These two paused downloads differ only in their version. The one matching `kNew` is resumed
  // even when `resumed` already holds `kNew`, so the once-only limit does not bind it; the one for
  // 0.1.44999 leaves the signal without effect.
  const UpdatePhase paused = UpdatePhase::progress(PhaseKind::DownloadPaused, "0.1.45000", 10, 100);
  const UpdatePhase paused_other = UpdatePhase::progress(PhaseKind::DownloadPaused, "0.1.44999", 10, 100);
  const UpdatePhase downloaded = UpdatePhase::with_version(PhaseKind::Downloaded, "0.1.45000");
  const UpdateSettings none;
  // Confirming the signalled version turns the question from announcing it to resuming it. That
  // happens from idle, from an error, from an offer whose banner is missing and from its own
  // paused download. Checking, downloaded or an offer with its banner gives `Nothing`.
  const UpdateSettings confirmed = confirming("0.1.45000");
  // Remembered versions are matched by their numbers, not their text: a postponed "0.1.045000"
  // still silences 0.1.45000. A different confirmed version, such as 0.1.44999, does not hold back
  // the newer one. Manual rows give `ManualCheck` whatever the version, phase or pending fetch.
  const SignalCase cases[] = {
      {"no version", Push, std::nullopt, none, idle, {}, {}, false, {D::Nothing, false}},
      {"the running version", Push, kRunning, none, idle, {}, {}, false, {D::Nothing, false}},
      {"an older version", Hello, Version{0, 1, 40000}, none, idle, {}, {}, false, {D::Nothing, false}},
      {"a newer version", Push, kNew, none, idle, {}, {}, false, {D::ScheduleFetch, false}},
      {"a fetch already pending", Hello, kNew, none, idle, {}, {}, true, {D::Nothing, false}},
      {"the probe ignores a pending fetch", Probe, kNew, none, idle, {}, {}, true, {D::CheckInBackground, false}},
      {"rejected", Push, kNew, confirming({}, {}, "0.1.45000"), idle, {}, {}, false, {D::Nothing, false}},
      {"postponed, same numbers", SummaryAck, kNew, confirming({}, "0.1.045000"), idle, {}, {}, false,
       {D::Nothing, false}},
      {"another version confirmed", Push, kNew, confirming("0.1.44999"), offered, "0.1.44999", {}, false,
       {D::ScheduleFetch, false}},
      {"confirmed and shown as the banner", Push, kNew, confirmed, offered, "0.1.45000", {}, false,
       {D::Nothing, false}},
      {"confirmed, idle: resumed once", Push, kNew, confirmed, idle, {}, {}, false, {D::ScheduleFetch, true}},
      {"confirmed, idle, already resumed", Hello, kNew, confirmed, idle, {}, kNew, false, {D::Nothing, false}},
      {"confirmed, available without its banner", Push, kNew, confirmed, offered, {}, {}, false,
       {D::ScheduleFetch, true}},
      {"confirmed, error, from the probe", Probe, kNew, confirmed, error, {}, {}, false, {D::CheckInBackground, true}},
      {"confirmed, its download paused, resumed before", Push, kNew, confirmed, paused, {}, kNew, false,
       {D::ScheduleFetch, true}},
      {"confirmed, another download paused", Push, kNew, confirmed, paused_other, {}, {}, false, {D::Nothing, false}},
      {"confirmed while checking", Push, kNew, confirmed, checking, {}, {}, false, {D::Nothing, false}},
      {"confirmed and downloaded", Push, kNew, confirmed, downloaded, {}, {}, false, {D::Nothing, false}},
      {"confirmed, resumable, a fetch pending", SummaryAck, kNew, confirmed, idle, {}, {}, true, {D::Nothing, false}},
      {"manual without a version", Manual, std::nullopt, none, checking, {}, {}, true, {D::ManualCheck, false}},
      {"manual for the running version", Manual, kRunning, none, idle, {}, {}, false, {D::ManualCheck, false}},
      {"manual, confirmed, idle", Manual, kNew, confirmed, idle, {}, {}, false, {D::ManualCheck, true}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // `SignalFacts` is filled by position too, and in another order than `SignalCase`: version
    // before source, with the running version third.
    const SignalFacts facts{c.version, c.source, kRunning, c.settings, c.phase, c.banner, c.resumed, c.pending};
    EXPECT_EQ(decide_signal(facts), c.verdict);
  }
}

// The arguments are now, the last check if there was one, the startup delay, the interval and the
// jitter. Without a last check the wake is now plus the delay; with one it is last check plus
// interval plus jitter.
TEST(SchedulerWake, TheFirstWakeHasNoJitterAndLaterOnesAddIt) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // 1000 + 30000 = 31000; the jitter of 1234 is left out.
  EXPECT_EQ(next_wake_ms(1'000, std::nullopt, 30'000, kInterval, 1'234), 31'000);
  // The base is the last check at 500000, so neither now nor the startup delay enters the sum:
  // 500000 + 21600000 + 1234 = 22101234.
  EXPECT_EQ(next_wake_ms(1'000, 500'000, 30'000, kInterval, 1'234), 500'000 + kInterval + 1'234);
  EXPECT_EQ(next_wake_ms(1'000, 500'000, 30'000, kInterval, 0), 500'000 + kInterval);
  // The sum would pass the largest signed 64-bit value, whose overflow is undefined in C++, so an
  // empty result is expected instead of a wrapped time.
  EXPECT_EQ(next_wake_ms(kMax - 10, std::nullopt, 30'000, kInterval, 0), std::nullopt);
  // The interval alone reaches the maximum exactly and the jitter of 1 goes past it. The next line
  // starts one lower, lands on the maximum and must still be returned, which pins the limit from
  // both sides.
  EXPECT_EQ(next_wake_ms(0, kMax - kInterval, 30'000, kInterval, 1), std::nullopt);
  EXPECT_EQ(next_wake_ms(0, kMax - kInterval - 1, 30'000, kInterval, 1), kMax);
}

TEST(SchedulerWake, ARecentSignalSparesTheProbe) {
  // Large enough that even two intervals back is a positive time: 100000000 - 43200000 = 56800000.
  const std::int64_t now = 100'000'000;
  struct Case {
    const char* name;
    std::optional<ServerSignal> signal;
    WakeStep step;
  };
  // Age is judged before content. A signal 21599999 ms old still counts, and one exactly 21600000
  // ms old leads to a probe although it names a newer version. Within the interval, a missing
  // version or the running one ends the wake without an update.
  const Case cases[] = {
      {"no signal yet", std::nullopt, WakeStep::Probe},
      {"a newer version an hour ago", ServerSignal{kNew, now - 3'600'000}, WakeStep::EvaluateSignal},
      {"the running version", ServerSignal{kRunning, now - 3'600'000}, WakeStep::FinishWithoutUpdate},
      {"no version", ServerSignal{std::nullopt, now - 1}, WakeStep::FinishWithoutUpdate},
      {"just within the interval", ServerSignal{kNew, now - kInterval + 1}, WakeStep::EvaluateSignal},
      {"one interval ago", ServerSignal{kNew, now - kInterval}, WakeStep::Probe},
      {"long ago, without a version", ServerSignal{std::nullopt, now - 2 * kInterval}, WakeStep::Probe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wake_step(c.signal, now, kInterval, kRunning), c.step);
  }
}

// A check that found nothing may replace idle, checking, up to date or an error. A set banner, or
// a phase that carries a release, must stay, since showing up to date would hide it.
TEST(SchedulerWake, NothingNewShowsUpToDateOnlyWhereNothingElseIsShown) {
  struct Case {
    UpdatePhase phase;
    std::optional<std::string> banner;
    bool up_to_date;
  };
  const Case cases[] = {
      {UpdatePhase::of(PhaseKind::Idle), std::nullopt, true},
      {UpdatePhase::of(PhaseKind::Checking), std::nullopt, true},
      {UpdatePhase::of(PhaseKind::UpToDate), std::nullopt, true},
      {UpdatePhase::failed(UpdateFailure::Server), std::nullopt, true},
      {UpdatePhase::of(PhaseKind::Idle), "0.1.45000", false},
      {UpdatePhase::available("0.1.45000", std::nullopt), std::nullopt, false},
      {UpdatePhase::progress(PhaseKind::Downloading, "0.1.45000", 1, 2), std::nullopt, false},
      {UpdatePhase::with_version(PhaseKind::Installing, "0.1.45000"), std::nullopt, false},
      {UpdatePhase::with_version(PhaseKind::DeferredLive, "0.1.45000"), std::nullopt, false},
      {UpdatePhase::with_version(PhaseKind::Postponed, "0.1.45000"), std::nullopt, false},
      {UpdatePhase::with_version(PhaseKind::Downloaded, "0.1.45000"), std::nullopt, false},
      {UpdatePhase::progress(PhaseKind::DownloadPaused, "0.1.45000", 1, 2), std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The trace names only the phase, so both idle rows read alike; the expected value tells them
    // apart, being false for the one with a banner.
    SCOPED_TRACE(phase_kind_name(c.phase.kind));
    EXPECT_EQ(shows_up_to_date(c.phase, c.banner), c.up_to_date);
  }
}

}  // namespace
}  // namespace schedule_test
}  // namespace qv::updates_core
