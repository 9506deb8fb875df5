// live_profiles/services/live_profiles_state.hpp - what every live-profile command works with.
//
// Built once by the start-up step and registered in the managed state; the services inside it are
// shared and live until exit.
//
// Lives on: any thread (the members are thread-safe services).
#pragma once

#include <memory>

#include "live_profiles/repositories/profiles_repo.hpp"
#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/cloud_profiles.hpp"
#include "live_profiles/services/live_actions_switch.hpp"
#include "live_profiles/services/profiles_service.hpp"
#include "live_profiles/services/runtime_port.hpp"
#include "live_profiles/services/sync_service.hpp"

namespace qv::app::live_profiles {

struct LiveProfilesState {
  std::shared_ptr<KeptRuntime> runtime;
  std::shared_ptr<LiveActionsSwitch> live_actions;
  std::shared_ptr<CloudProfiles> cloud;
  std::shared_ptr<ActiveService> active;
  std::shared_ptr<ProfileSync> sync;
  std::shared_ptr<ProfilesService> profiles;
};

}  // namespace qv::app::live_profiles
