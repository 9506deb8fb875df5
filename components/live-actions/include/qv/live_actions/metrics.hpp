// qv/live_actions/metrics.hpp - the orchestrator's counters, per-rule counts and latency.
//
// Nothing that concerns a test event or a test run is counted, except `events_processed` and the
// not_armed skip; the owner applies that rule when it counts. Latency is the time from queueing a
// run to its first output, kept for the newest kMaxLatencySamples runs; its percentiles are rank
// percentiles without interpolation.
//
// Lives on: the orchestrator's "live-plan" thread (not thread-safe).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "qv/live_actions/skip_reason.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kMaxLatencySamples = 1024;

struct OrchestratorMetrics {
  std::uint64_t events_in = 0;       // read from the intake counters
  std::uint64_t events_dropped = 0;  // read from the intake counters
  std::uint64_t events_processed = 0;
  std::uint64_t rules_fired = 0;
  std::uint64_t runs_enqueued = 0;
  std::uint64_t runs_started = 0;
  std::uint64_t runs_completed = 0;
  std::uint64_t actions_failed = 0;
  std::array<std::uint64_t, kSkipReasonCount> skipped{};  // by SkipReason
  std::optional<double> latency_p50_ms;
  std::optional<double> latency_p95_ms;

  void add_skipped(SkipReason reason, std::uint64_t count = 1) noexcept {
    skipped[static_cast<std::size_t>(reason)] += count;
  }
  [[nodiscard]] std::uint64_t skipped_for(SkipReason reason) const noexcept {
    return skipped[static_cast<std::size_t>(reason)];
  }

  friend bool operator==(const OrchestratorMetrics&, const OrchestratorMetrics&) = default;
};

struct RuleCount {
  std::uint64_t fired = 0;    // runs queued
  std::uint64_t skipped = 0;  // units left out of skipped firings, and runs ended as skipped
  friend bool operator==(const RuleCount&, const RuleCount&) = default;
};

using RuleCounts = std::map<std::string, RuleCount>;

class LatencySamples {
 public:
  // The 1025th sample drops the oldest.
  void add(std::chrono::nanoseconds latency);
  // The sample at rank ceil(p * n) - 1 (at least 0) of the sorted samples, in milliseconds
  // (seconds * 1000 + nanoseconds / 1e6); none without samples. `p` is in [0, 1].
  [[nodiscard]] std::optional<double> percentile_ms(double p) const;
  [[nodiscard]] std::size_t size() const noexcept { return samples_.size(); }

 private:
  std::deque<std::chrono::nanoseconds> samples_;
};

}  // namespace qv::live_actions
