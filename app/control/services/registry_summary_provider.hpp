// control/services/registry_summary_provider.hpp - the hello and summary built from the registry.
//
// The hello carries the agent version, the current live with its active game session, and the
// configuration version of every game whose configuration the agent holds; the summary carries
// the live's counters and the games in play. The live of each one built (the client builds them
// right before sending) goes to the Roblox live port in the slot, in that order.
//
// Lives on: the control client's task (it is the only caller); the registry and the version
// source take their own locks while values are copied out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "control/services/live_registry.hpp"
#include "control/services/roblox_live_port.hpp"
#include "qv/control_channel/ports.hpp"

namespace qv::app::control {

class RegistrySummaryProvider final : public control_channel::SummaryProvider {
 public:
  using ConfigVersionsSource = std::function<control_channel::ConfigVersions()>;

  RegistrySummaryProvider(std::shared_ptr<LiveRegistry> registry, ConfigVersionsSource config_versions,
                          std::string agent_version, std::shared_ptr<RobloxLiveSlot> roblox_live = nullptr)
      : registry_(std::move(registry)),
        config_versions_(std::move(config_versions)),
        agent_version_(std::move(agent_version)),
        roblox_live_(std::move(roblox_live)) {}

  [[nodiscard]] control_channel::Hello hello() override;
  [[nodiscard]] control_channel::Summary summary() override;

 private:
  std::shared_ptr<LiveRegistry> registry_;
  ConfigVersionsSource config_versions_;
  std::string agent_version_;
  std::shared_ptr<RobloxLiveSlot> roblox_live_;
};

}  // namespace qv::app::control
