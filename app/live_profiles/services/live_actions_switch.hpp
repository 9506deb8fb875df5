// live_profiles/services/live_actions_switch.hpp - whether the server allows live actions.
//
// Two inputs, each with one writer: the agent state's flag "live_actions" (false until an agent
// state says otherwise) and the profile sync's finding that the cloud did not report the feature
// disabled (true until a sync meets "COMMON_FEATURE_DISABLED"). The switch is on only when both
// are, so a good sync never turns back on what the agent state turned off.
//
// Lives on: any thread (sequentially consistent atomics).
#pragma once

#include <atomic>

namespace qv::app::live_profiles {

class LiveActionsSwitch {
 public:
  void set_agent_flag(bool allowed) { agent_flag_.store(allowed); }
  void set_cloud_allows(bool allowed) { cloud_allows_.store(allowed); }
  [[nodiscard]] bool on() const { return agent_flag_.load() && cloud_allows_.load(); }

 private:
  std::atomic<bool> agent_flag_{false};
  std::atomic<bool> cloud_allows_{true};
};

}  // namespace qv::app::live_profiles
