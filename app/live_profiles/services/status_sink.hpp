// live_profiles/services/status_sink.hpp - the orchestrator's reports as UI events.
//
// Each report is written as JSON (run_reports.hpp) and emitted at once; a report that cannot be
// written is logged "events.serialize_failed" and dropped.
//
// Lives on: "live-plan" (the orchestrator calls it); it blocks only on the UI emitter.
#pragma once

#include "platform/events.hpp"
#include "qv/live_actions/orchestrator_event.hpp"

namespace qv::app::live_profiles {

class UiStatusSink final : public live_actions::OrchestratorSink {
 public:
  explicit UiStatusSink(platform::UiEventSink& events) : events_(events) {}
  void report(live_actions::OrchestratorEvent event) override;

 private:
  platform::UiEventSink& events_;
};

}  // namespace qv::app::live_profiles
