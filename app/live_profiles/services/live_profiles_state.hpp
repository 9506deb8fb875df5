// live_profiles/services/live_profiles_state.hpp - what every live-profile command works with.
//
// Built once by the start-up step and registered in the managed state; the services inside it are
// shared and live until exit.
//
// Lives on: any thread (the members are thread-safe services).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/repositories/profiles_repo.hpp"
#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/cloud_profiles.hpp"
#include "live_profiles/services/live_actions_switch.hpp"
#include "live_profiles/services/live_runtime.hpp"
#include "live_profiles/services/profile_file.hpp"
#include "live_profiles/services/profiles_service.hpp"
#include "live_profiles/services/sync_service.hpp"
#include "platform/events.hpp"
#include "qv/async/runtime.hpp"

namespace qv::app::live_profiles {

// Open and Save: a profile file; Sound: a sound file to open.
enum class ProfileFileDialog : std::uint8_t { Open, Save, Sound };

// What profile and sound files need besides the services: the file dialog (the chosen path, none
// when the user cancelled; `default_name` only for Save), the sealing key and the blocking pool.
struct ProfileFiles {
  std::function<boost::asio::awaitable<std::optional<std::filesystem::path>>(ProfileFileDialog, std::string default_name)>
      pick;
  const ProfileFileKey* key = &agent_profile_file_key();
  async::Runtime* blocking = nullptr;
};

struct LiveProfilesState {
  std::shared_ptr<LiveRuntime> runtime;
  std::shared_ptr<LiveActionsSwitch> live_actions;
  std::shared_ptr<CloudProfiles> cloud;
  std::shared_ptr<ActiveService> active;
  std::shared_ptr<ProfileSync> sync;
  std::shared_ptr<ProfilesService> profiles;
  std::shared_ptr<platform::UiEventSink> events;  // the UI emitter (test countdowns)
  ProfileFiles files;
};

}  // namespace qv::app::live_profiles
