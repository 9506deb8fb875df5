// live_profiles/services/status_sink.cpp - emitting one report.
#include "live_profiles/services/status_sink.hpp"

#include <exception>

#include "live_profiles/models/run_reports.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

constexpr log::Target kLog{"live_profiles"};

}  // namespace

void UiStatusSink::report(live_actions::OrchestratorEvent event) {
  try {
    auto [name, payload] = report_event(event);
    events_.emit_ordered(name, payload);
  } catch (const std::exception& error) {
    kLog.error("events.serialize_failed", {{"error", std::string(error.what())}});
  }
}

}  // namespace qv::app::live_profiles
