// qv/live_actions/status.hpp - the orchestrator's status snapshot.
//
// The reply to the Status command and the content of the Status report; the owner writes it as
// JSON with these member names.
//
// Lives on: any thread (plain value, copied out of the orchestrator).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/live_actions/metrics.hpp"

namespace qv::live_actions {

struct Arming {
  std::optional<std::string> live_id;
  std::optional<std::uint64_t> test_mode_left_ms;  // whole milliseconds left, while test mode runs
  bool armed = false;                              // a live id is known or test mode runs
  friend bool operator==(const Arming&, const Arming&) = default;
};

struct StatusSnapshot {
  std::optional<std::string> profile_id;  // of the active profile; none without one
  std::optional<std::int64_t> profile_version;
  Arming arming;
  std::uint64_t pending_runs = 0;
  std::uint64_t in_flight = 0;
  OrchestratorMetrics metrics;
  RuleCounts rule_counts;
  std::vector<std::string> invalid_rules;  // ids of the active profile's invalid rules, in order
  friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

}  // namespace qv::live_actions
