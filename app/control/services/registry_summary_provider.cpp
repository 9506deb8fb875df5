// control/services/registry_summary_provider.cpp - hello and summary from the live registry.
#include "control/services/registry_summary_provider.hpp"

namespace qv::app::control {

control_channel::Hello RegistrySummaryProvider::hello() {
  return control_channel::Hello{agent_version_, registry_->hello_live(),
                                config_versions_ ? config_versions_() : control_channel::ConfigVersions{}};
}

control_channel::Summary RegistrySummaryProvider::summary() {
  SummarySnapshot snapshot = registry_->summary_snapshot();
  control_channel::Summary summary;
  summary.live_id = snapshot.live_id;
  if (snapshot.live_id) summary.counters = snapshot.counters;
  summary.game_ids = std::move(snapshot.game_ids);
  return summary;
}

}  // namespace qv::app::control
