// qv/updates_core/schedule.hpp - when the scheduler wakes and what a release signal leads to.
//
// The first wake is `first_check_delay` after the scheduler started, with no jitter; every later
// one is the last wake plus `check_interval` plus a fresh jitter. A wake within `check_interval`
// of the last server signal asks no one: a newer version in that signal is evaluated like a
// summary acknowledgement, and no or no newer version finishes as "nothing new". Otherwise the
// wake probes the release manifest.
//
// A signal's decision: a manual source always runs the manual check. Any other source does
// nothing for a missing version, one not above the running version, the rejected or postponed
// version, or the confirmed version unless it can be resumed; then the probe checks in the
// background, and the control channel's sources schedule one fetch when none is pending. The
// confirmed version can be resumed once per version while nothing handles it (phase idle,
// up_to_date, error, or available without its banner), and always while its download is paused.
//
// Lives on: any thread (pure functions, plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/updates_core/update_settings.hpp"
#include "qv/updates_core/update_state.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

// Values are only ever appended.
enum class SignalSource : std::uint8_t { Push, Hello, SummaryAck, Probe, Manual };

// "Push", "Hello", "SummaryAck", "Probe", "Manual" (log fields).
[[nodiscard]] std::string_view signal_source_name(SignalSource source) noexcept;

// Values are only ever appended.
enum class SignalDecision : std::uint8_t { Nothing, ScheduleFetch, CheckInBackground, ManualCheck };

struct SignalFacts {
  std::optional<Version> version;  // the signal's, when it had one that parses
  SignalSource source = SignalSource::Push;
  Version running;
  UpdateSettings settings;  // confirmed, postponed and rejected versions are read
  UpdatePhase phase;
  std::optional<std::string> banner_version;
  std::optional<Version> resume_scheduled_version;
  bool fetch_pending = false;
};

struct SignalVerdict {
  SignalDecision decision = SignalDecision::Nothing;
  bool resume = false;  // a resume of the confirmed version: logged and remembered

  friend bool operator==(const SignalVerdict&, const SignalVerdict&) = default;
};

[[nodiscard]] SignalVerdict decide_signal(const SignalFacts& facts);

// The last release signal of the control channel: its version and when it came (monotonic).
struct ServerSignal {
  std::optional<Version> version;
  std::int64_t at_mono_ms = 0;

  friend bool operator==(const ServerSignal&, const ServerSignal&) = default;
};

// The monotonic time of the next wake; none when it cannot be represented.
[[nodiscard]] std::optional<std::int64_t> next_wake_ms(std::int64_t start_ms, std::optional<std::int64_t> last_run_ms,
                                                       std::int64_t first_check_delay_ms,
                                                       std::int64_t check_interval_ms,
                                                       std::int64_t jitter_ms) noexcept;

enum class WakeStep : std::uint8_t { Probe, FinishWithoutUpdate, EvaluateSignal };

[[nodiscard]] WakeStep wake_step(const std::optional<ServerSignal>& last_signal, std::int64_t now_mono_ms,
                                 std::int64_t check_interval_ms, const Version& running) noexcept;

// Whether a check that found nothing new shows "up_to_date": no banner, and a phase of idle,
// checking, up_to_date or error. Otherwise the phase stays as it is.
[[nodiscard]] bool shows_up_to_date(const UpdatePhase& phase, const std::optional<std::string>& banner_version) noexcept;

}  // namespace qv::updates_core
