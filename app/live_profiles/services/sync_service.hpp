// live_profiles/services/sync_service.hpp - keeping the local profile copy and the cloud's in step.
//
// One run claims the local copy for the signed-in user, pushes every local change (tombstones are
// deleted in the cloud, dirty rows uploaded with the version they were based on; a rejected upload
// becomes a " (esta PC)" copy that is uploaded in the same run), pulls every profile the cloud
// holds in another version, removes clean rows the cloud no longer lists, and publishes a
// `ProfileSyncStatus` ("live_profiles://sync"). Runs never overlap: a caller waits, then makes a full
// run. Every write of a run applies only while the row is as the run read it, so an edit saved
// meanwhile waits for the next run instead of being overwritten or removed. A list answer with
// unreadable elements removes nothing, and a failed owner claim ends the run before anything is
// sent.
//
// Lives on: any thread; the async sync lock is held for a whole run, the status cell sits behind a
// read-write lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/models/sync_status.hpp"
#include "live_profiles/repositories/profiles_repo.hpp"
#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/cloud_profiles.hpp"
#include "live_profiles/services/live_actions_switch.hpp"
#include "platform/events.hpp"
#include "qv/async/mutex.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kSyncEvent = "live_profiles://sync";

// The signed-in user's id; none when nobody is signed in.
using UserIdSource = std::function<std::optional<std::string>()>;

struct ProfileSyncParts {
  ProfilesRepo repo;
  CloudProfiles& cloud;
  UserIdSource user_id;
  platform::UiEventSink& events;
  LiveActionsSwitch& live_actions;
  ActiveService& active;
  std::function<std::int64_t()> now_ms;
};

class ProfileSync {
 public:
  explicit ProfileSync(ProfileSyncParts parts);

  // Never fails: every failure ends up in the status.
  [[nodiscard]] boost::asio::awaitable<ProfileSyncStatus> sync();
  [[nodiscard]] ProfileSyncStatus status() const;

 private:
  class Run;
  friend class Run;

  ProfileSyncParts parts_;
  async::Mutex sync_lock_;
  text::UuidGenerator ids_;  // used under `sync_lock_`
  mutable std::shared_mutex status_mutex_;
  ProfileSyncStatus status_;
};

}  // namespace qv::app::live_profiles
