// live_profiles/models/run_reports.hpp - the orchestrator's reports, status and activity as JSON.
//
// Typed records keep their declared key order: the status (`profile_id`, `profile_version`,
// `arming`, `pending_runs`, `in_flight`, `metrics`, `rule_counts`, `invalid_rules`), the metrics
// (the eight counters, `skipped` with only the reasons that have a count, in reason order, the two
// latencies or null) and the activity entry with its actions. `report_event` gives the UI event
// of one report: "live_profiles://run" for run reports (`type` first), "live_profiles://status"
// {"orchestrator"} and "live_profiles://activity" {"entries", "entry": the last or null}.
//
// Lives on: any thread (pure functions).
#pragma once

#include <string_view>
#include <utility>

#include "qv/json/value.hpp"
#include "qv/live_actions/journal.hpp"
#include "qv/live_actions/orchestrator_event.hpp"
#include "qv/live_actions/status.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kRunEvent = "live_profiles://run";
inline constexpr std::string_view kStatusEvent = "live_profiles://status";
inline constexpr std::string_view kActivityEvent = "live_profiles://activity";

[[nodiscard]] json::OrderedValue status_json(const live_actions::StatusSnapshot& status);
[[nodiscard]] json::OrderedValue activity_entry_json(const live_actions::ActivityEntry& entry);
[[nodiscard]] json::OrderedValue activity_list_json(const std::vector<live_actions::ActivityEntry>& entries);
[[nodiscard]] std::pair<std::string_view, json::OrderedValue> report_event(const live_actions::OrchestratorEvent& event);

}  // namespace qv::app::live_profiles
