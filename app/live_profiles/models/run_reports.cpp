// live_profiles/models/run_reports.cpp - writing reports, status and activity entries.
#include "live_profiles/models/run_reports.hpp"

#include <cmath>
#include <string>
#include <type_traits>

namespace qv::app::live_profiles {
namespace {

using json::OrderedValue;
using namespace live_actions;

template <class T>
OrderedValue or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

OrderedValue latency(const std::optional<double>& ms) {
  if (!ms || !std::isfinite(*ms)) return nullptr;
  return *ms;
}

OrderedValue metrics_json(const OrchestratorMetrics& metrics) {
  OrderedValue skipped = OrderedValue::object();
  for (std::size_t i = 0; i < kSkipReasonCount; ++i) {
    if (metrics.skipped[i] != 0) skipped[std::string(as_str(static_cast<SkipReason>(i)))] = metrics.skipped[i];
  }
  OrderedValue out = OrderedValue::object();
  out["events_in"] = metrics.events_in;
  out["events_dropped"] = metrics.events_dropped;
  out["events_processed"] = metrics.events_processed;
  out["rules_fired"] = metrics.rules_fired;
  out["runs_enqueued"] = metrics.runs_enqueued;
  out["runs_started"] = metrics.runs_started;
  out["runs_completed"] = metrics.runs_completed;
  out["actions_failed"] = metrics.actions_failed;
  out["skipped"] = std::move(skipped);
  out["latency_p50_ms"] = latency(metrics.latency_p50_ms);
  out["latency_p95_ms"] = latency(metrics.latency_p95_ms);
  return out;
}

// The activity list names speech "tts" and typing "text".
std::string_view action_kind(StepKind kind) {
  switch (kind) {
    case StepKind::Say:
      return "tts";
    case StepKind::Type:
      return "text";
    default:
      return as_str(kind);
  }
}

OrderedValue detail_json(const std::optional<EntryDetail>& detail) {
  if (!detail) return nullptr;
  OrderedValue out = OrderedValue::object();
  if (detail->remaining_ms) {
    out["remaining_ms"] = *detail->remaining_ms;
    return out;
  }
  out["expected"] = detail->expected.value_or("");
  out["found"] = or_null(detail->found);
  return out;
}

OrderedValue run_json(std::string_view type, std::uint64_t run_id, const std::string& rule_id) {
  OrderedValue out = OrderedValue::object();
  out["type"] = type;
  out["run_id"] = run_id;
  out["rule_id"] = rule_id;
  return out;
}

}  // namespace

OrderedValue status_json(const StatusSnapshot& status) {
  OrderedValue arming = OrderedValue::object();
  arming["live_id"] = or_null(status.arming.live_id);
  arming["test_mode_left_ms"] = or_null(status.arming.test_mode_left_ms);
  arming["armed"] = status.arming.armed;
  OrderedValue counts = OrderedValue::object();
  for (const auto& [rule_id, count] : status.rule_counts) {
    counts[rule_id] = OrderedValue{{"fired", count.fired}, {"skipped", count.skipped}};
  }
  OrderedValue out = OrderedValue::object();
  out["profile_id"] = or_null(status.profile_id);
  out["profile_version"] = or_null(status.profile_version);
  out["arming"] = std::move(arming);
  out["pending_runs"] = status.pending_runs;
  out["in_flight"] = status.in_flight;
  out["metrics"] = metrics_json(status.metrics);
  out["rule_counts"] = std::move(counts);
  out["invalid_rules"] = status.invalid_rules;
  return out;
}

OrderedValue activity_entry_json(const ActivityEntry& entry) {
  OrderedValue actions = OrderedValue::array();
  for (const ActivityAction& action : entry.actions) {
    OrderedValue line = OrderedValue::object();
    line["kind"] = action_kind(action.kind);
    line["label"] = action.label;
    line["status"] = as_str(action.status);
    line["reason"] = or_null(action.reason);
    line["code"] = or_null(action.code);
    actions.push_back(std::move(line));
  }
  OrderedValue trigger = OrderedValue::object();
  trigger["kind"] = entry.trigger.kind;
  trigger["label"] = entry.trigger.label.value_or("");
  trigger["count"] = entry.trigger.count;
  OrderedValue out = OrderedValue::object();
  out["run_id"] = entry.run_id;
  out["ts_ms"] = entry.ts_ms;
  out["rule_id"] = entry.rule_id;
  out["rule_name"] = entry.rule_name;
  out["nickname"] = entry.nickname.value_or("");
  out["trigger"] = std::move(trigger);
  out["status"] = as_str(entry.status);
  out["reason"] = or_null(entry.reason);
  out["detail"] = detail_json(entry.detail);
  out["actions"] = std::move(actions);
  out["test"] = entry.test;
  return out;
}

OrderedValue activity_list_json(const std::vector<ActivityEntry>& entries) {
  OrderedValue out = OrderedValue::array();
  for (const ActivityEntry& entry : entries) out.push_back(activity_entry_json(entry));
  return out;
}

std::pair<std::string_view, OrderedValue> report_event(const OrchestratorEvent& event) {
  return std::visit(
      [](const auto& report) -> std::pair<std::string_view, OrderedValue> {
        using R = std::decay_t<decltype(report)>;
        if constexpr (std::is_same_v<R, RunStarted>) {
          OrderedValue out = run_json("run_started", report.run_id, report.rule_id);
          out["unit"] = report.unit;
          out["units"] = report.units;
          return {kRunEvent, std::move(out)};
        } else if constexpr (std::is_same_v<R, RunFinished>) {
          OrderedValue outcome = OrderedValue::object();
          if (report.dropped) {
            outcome["outcome"] = "dropped";
            outcome["reason"] = as_str(*report.dropped);
          } else {
            outcome["outcome"] = "completed";
          }
          OrderedValue out = run_json("run_finished", report.run_id, report.rule_id);
          out["outcome"] = std::move(outcome);
          return {kRunEvent, std::move(out)};
        } else if constexpr (std::is_same_v<R, ActionSkipped>) {
          OrderedValue out = run_json("action_skipped", report.run_id, report.rule_id);
          out["action_index"] = report.action_index;
          out["reason"] = as_str(report.reason);
          return {kRunEvent, std::move(out)};
        } else if constexpr (std::is_same_v<R, ActionFailed>) {
          OrderedValue out = run_json("action_failed", report.run_id, report.rule_id);
          out["action_index"] = report.action_index;
          out["code"] = report.code;
          return {kRunEvent, std::move(out)};
        } else if constexpr (std::is_same_v<R, StatusReport>) {
          return {kStatusEvent, OrderedValue{{"orchestrator", status_json(report.snapshot)}}};
        } else {
          OrderedValue out = OrderedValue::object();
          out["entries"] = activity_list_json(report.entries);
          out["entry"] = report.entries.empty() ? OrderedValue(nullptr) : activity_entry_json(report.entries.back());
          return {kActivityEvent, std::move(out)};
        }
      },
      event);
}

}  // namespace qv::app::live_profiles
