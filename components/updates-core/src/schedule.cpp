// qv/updates_core/schedule.cpp - the scheduler's wake and the signal decisions.
#include "qv/updates_core/schedule.hpp"

namespace qv::updates_core {
namespace {

// Decides when the scheduler wakes and what a wake or a server signal leads to. Stored versions
// are parsed before comparison, so unreadable text counts as no version. A signal is weighed
// against the running, confirmed, rejected and postponed versions, and a confirmed version gets
// another attempt only when the current phase allows it. The functions work purely on their
// arguments; the caller supplies the times and keeps the state.
std::optional<Version> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_triple(*text);
}

bool resumable(const SignalFacts& facts, const Version& version) {
  // One resume per version: a version already scheduled for resuming is not taken up again from
  // these phases.
  const bool not_yet_resumed = facts.resume_scheduled_version != version;
  switch (facts.phase.kind) {
    case PhaseKind::Idle:
    case PhaseKind::UpToDate:
    case PhaseKind::Error: return not_yet_resumed;
    // A banner already showing this version needs no resume.
    case PhaseKind::Available: return not_yet_resumed && parsed(facts.banner_version) != version;
    // A paused download resumes whenever it is for this version, even if a resume was scheduled
    // before.
    case PhaseKind::DownloadPaused: return parse_triple(facts.phase.version) == version;
    case PhaseKind::Checking:
    case PhaseKind::Downloading:
    case PhaseKind::Installing:
    case PhaseKind::DeferredLive:
    case PhaseKind::Postponed:
    case PhaseKind::Downloaded: return false;
  }
  return false;
}

}  // namespace

std::string_view signal_source_name(SignalSource source) noexcept {
  switch (source) {
    case SignalSource::Push: return "Push";
    case SignalSource::Hello: return "Hello";
    case SignalSource::SummaryAck: return "SummaryAck";
    case SignalSource::Probe: return "Probe";
    case SignalSource::Manual: return "Manual";
  }
  return "Push";
}

SignalVerdict decide_signal(const SignalFacts& facts) {
  const std::optional<Version> confirmed = parsed(facts.settings.confirmed_version);
  const std::optional<Version>& v = facts.version;
  // Testing `v` first matters, since two empty optionals compare equal.
  const bool is_confirmed = v && confirmed == v;
  const bool resume = is_confirmed && resumable(facts, *v);

  SignalDecision decision = SignalDecision::Nothing;
  if (facts.source == SignalSource::Manual) {
    // `!v` comes first for the same reason: an unset rejected or postponed version would otherwise
    // equal a missing `v`.
    decision = SignalDecision::ManualCheck;
  } else if (!v || !(*v > facts.running) || parsed(facts.settings.rejected_version) == v ||
             parsed(facts.settings.postponed_version) == v || (is_confirmed && !resume)) {
    decision = SignalDecision::Nothing;
  } else if (facts.source == SignalSource::Probe) {
    decision = SignalDecision::CheckInBackground;
  } else if (!facts.fetch_pending) {
    // When a fetch is already pending, the decision stays Nothing.
    decision = SignalDecision::ScheduleFetch;
  }
  // The resume flag is passed on only with a decision that leads to some action.
  return {decision, decision != SignalDecision::Nothing && resume};
}

std::optional<std::int64_t> next_wake_ms(std::int64_t start_ms, std::optional<std::int64_t> last_run_ms,
                                         std::int64_t first_check_delay_ms, std::int64_t check_interval_ms,
                                         std::int64_t jitter_ms) noexcept {
  std::int64_t due = 0;
  if (!last_run_ms) {
    if (__builtin_add_overflow(start_ms, first_check_delay_ms, &due)) return std::nullopt;
    return due;
  }
  // A last run at 1000 with interval 500 and jitter 20 gives 1520; a sum beyond 64 bits gives no
  // wake time.
  if (__builtin_add_overflow(*last_run_ms, check_interval_ms, &due)) return std::nullopt;
  if (__builtin_add_overflow(due, jitter_ms, &due)) return std::nullopt;
  return due;
}

WakeStep wake_step(const std::optional<ServerSignal>& last_signal, std::int64_t now_mono_ms,
                   std::int64_t check_interval_ms, const Version& running) noexcept {
  // A signal exactly one interval old already counts as stale.
  if (!last_signal || now_mono_ms - last_signal->at_mono_ms >= check_interval_ms) return WakeStep::Probe;
  if (last_signal->version && *last_signal->version > running) return WakeStep::EvaluateSignal;
  return WakeStep::FinishWithoutUpdate;
}

bool shows_up_to_date(const UpdatePhase& phase, const std::optional<std::string>& banner_version) noexcept {
  // A banner announces an update, so it rules this out whatever the phase.
  if (banner_version) return false;
  switch (phase.kind) {
    case PhaseKind::Idle:
    case PhaseKind::Checking:
    case PhaseKind::UpToDate:
    case PhaseKind::Error: return true;
    case PhaseKind::Available:
    case PhaseKind::Downloading:
    case PhaseKind::Installing:
    case PhaseKind::DeferredLive:
    case PhaseKind::Postponed:
    case PhaseKind::Downloaded:
    case PhaseKind::DownloadPaused: return false;
  }
  return false;
}

}  // namespace qv::updates_core
