// control/services/registry_summary_provider.cpp - hello and summary from the live registry.
#include "control/services/registry_summary_provider.hpp"

namespace qv::app::control {

namespace {

std::shared_ptr<RobloxLivePort> port_in(const std::shared_ptr<RobloxLiveSlot>& slot) {
  return slot ? slot->get() : nullptr;
}

}  // namespace

control_channel::Hello RegistrySummaryProvider::hello() {
  control_channel::Hello hello{agent_version_, registry_->hello_live(),
                               config_versions_ ? config_versions_() : control_channel::ConfigVersions{}};
  if (const std::shared_ptr<RobloxLivePort> port = port_in(roblox_live_)) {
    port->set_hello_live(hello.live ? std::optional<text::Uuid>(hello.live->live_id) : std::nullopt);
  }
  return hello;
}

control_channel::Summary RegistrySummaryProvider::summary() {
  SummarySnapshot snapshot = registry_->summary_snapshot();
  control_channel::Summary summary;
  summary.live_id = snapshot.live_id;
  if (snapshot.live_id) summary.counters = snapshot.counters;
  summary.game_ids = std::move(snapshot.game_ids);
  if (const std::shared_ptr<RobloxLivePort> port = port_in(roblox_live_)) port->push_summary_live(summary.live_id);
  return summary;
}

}  // namespace qv::app::control
