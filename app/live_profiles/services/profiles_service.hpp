// live_profiles/services/profiles_service.hpp - listing, loading, saving, deleting and copying profiles.
//
// Works on the local copy only: a save stores the checked document as a dirty row, a delete removes
// a never-uploaded row or leaves a tombstone, and the sync carries both to the cloud later. Save,
// delete and duplicate hold one async lock of the service from their first read to their write, so
// the limit of 50 profiles and the one-profile-per-game rule hold under concurrent calls. After
// every change the active profile is re-checked, "live_profiles://changed" {what: "list"} is
// emitted once, and `start_sync` starts one background sync.
//
// Lives on: any thread; the lock serialises the changing operations.
// Errors: CommandError "LIVE_PROFILE_NOT_FOUND", "LIVE_PROFILE_LIMIT", "LIVE_PROFILE_GAME_TAKEN",
// "LIVE_PROFILE_INVALID", "COMMON_INTERNAL".
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/models/profile_summary.hpp"
#include "live_profiles/repositories/profiles_repo.hpp"
#include "live_profiles/services/active_service.hpp"
#include "platform/errors/command_error.hpp"
#include "platform/events.hpp"
#include "qv/async/mutex.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::live_profiles {

inline constexpr std::size_t kMaxProfiles = 50;

template <class T>
using ServiceResult = boost::asio::awaitable<std::expected<T, platform::CommandError>>;

class ProfilesService {
 public:
  // `start_sync` starts one sync in the background and returns at once (empty: no sync).
  ProfilesService(ProfilesRepo repo, ActiveService& active, platform::UiEventSink& events,
                  std::function<std::int64_t()> now_ms, std::function<void()> start_sync);

  [[nodiscard]] ServiceResult<std::vector<ProfileSummary>> list() const;
  // A missing row or a tombstone is "LIVE_PROFILE_NOT_FOUND".
  [[nodiscard]] ServiceResult<ProfileDetail> load(std::string profile_id) const;
  // No id (or "") saves a new profile under a new version-7 id.
  [[nodiscard]] ServiceResult<ProfileDetail> save(json::Value document, std::optional<std::string> profile_id);
  [[nodiscard]] ServiceResult<void> remove(std::string profile_id);
  [[nodiscard]] ServiceResult<ProfileDetail> duplicate(std::string profile_id);

 private:
  [[nodiscard]] ServiceResult<ProfileDetail> save_locked(json::Value document, std::optional<std::string> profile_id);
  [[nodiscard]] boost::asio::awaitable<void> after_change();

  ProfilesRepo repo_;
  ActiveService& active_;
  platform::UiEventSink& events_;
  std::function<std::int64_t()> now_ms_;
  std::function<void()> start_sync_;
  async::Mutex lock_;
  text::UuidGenerator ids_;  // system clock and random source; used under `lock_`
};

}  // namespace qv::app::live_profiles
