// qv/live_actions/orchestrator_event.hpp - what the orchestrator reports, and the port it reports to.
//
// Lives on: the sink is called on "live-plan" and must not block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/live_actions/journal.hpp"
#include "qv/live_actions/skip_reason.hpp"
#include "qv/live_actions/status.hpp"

namespace qv::live_actions {

struct RunStarted {
  std::uint64_t run_id = 0;
  std::string rule_id;
  std::uint32_t unit = 1;
  std::uint32_t units = 1;
};
struct RunFinished {
  std::uint64_t run_id = 0;
  std::string rule_id;
  std::optional<SkipReason> dropped;  // none: completed
};
struct ActionSkipped {
  std::uint64_t run_id = 0;
  std::string rule_id;
  std::size_t action_index = 0;
  SkipReason reason = SkipReason::InputDisabled;
};
struct ActionFailed {
  std::uint64_t run_id = 0;
  std::string rule_id;
  std::size_t action_index = 0;
  std::string code;
};
struct StatusReport {
  StatusSnapshot snapshot;
};
struct ActivityReport {
  std::vector<ActivityEntry> entries;  // changed since the last report, in the order they changed
};

using OrchestratorEvent =
    std::variant<RunStarted, RunFinished, ActionSkipped, ActionFailed, StatusReport, ActivityReport>;

class OrchestratorSink {
 public:
  virtual ~OrchestratorSink() = default;
  virtual void report(OrchestratorEvent event) = 0;
};

}  // namespace qv::live_actions
