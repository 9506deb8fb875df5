// live_profiles/services/sync_service.cpp - one run of the profile sync: claim, push, pull, remove.
#include "live_profiles/services/sync_service.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "live_profiles/models/profile_summary.hpp"
#include "live_profiles/services/profile_copy.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

constexpr log::Target kLog{"agent_lib::live_profiles::services::sync_service"};
constexpr log::Target kConflictLog{"agent_lib::live_profiles::services::sync_service::conflict"};

enum class Outcome { Success, Disabled, Unavailable, NoSession, Internal };

Outcome outcome_of(const CloudError& error) {
  if (error.is<CloudError::Disabled>()) return Outcome::Disabled;
  if (error.is<CloudError::NoSession>()) return Outcome::NoSession;
  return Outcome::Unavailable;
}

const ProfileRow* find_row(const std::vector<ProfileRow>& rows, const std::string& id) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const ProfileRow& row) { return row.profile_id == id; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace

// The state of one run; lives only inside `ProfileSync::sync`, under the sync lock.
class ProfileSync::Run {
 public:
  Run(ProfileSync& sync, ProfileSyncStatus& status) : sync_(sync), parts_(sync.parts_), status_(status) {}

  bool changed = false;

  boost::asio::awaitable<Outcome> run(const std::string& user_id) {
    auto wiped = co_await parts_.repo.claim_owner(user_id);
    if (!wiped) {
      kLog.error("live_profiles.sync.claim_failed", {{"error", wiped.error().display()}});
      co_return Outcome::Internal;
    }
    if (*wiped) changed = true;

    auto pushed = co_await push_all();
    if (pushed != Outcome::Success) co_return pushed;
    auto pulled = co_await pull();
    co_return pulled;
  }

 private:
  boost::asio::awaitable<Outcome> push_all() {
    auto listed = co_await parts_.repo.list_rows(true);
    const std::vector<ProfileRow> rows = listed ? std::move(*listed) : std::vector<ProfileRow>{};
    for (const ProfileRow& row : rows) {
      if (row.deleted) {
        auto removed = co_await push_tombstone(row);
        if (removed != Outcome::Success) co_return removed;
      } else if (row.dirty) {
        auto pushed = co_await push(row);
        if (pushed) co_return outcome_of(*pushed);
      }
    }
    co_return Outcome::Success;
  }

  boost::asio::awaitable<Outcome> push_tombstone(const ProfileRow& row) {
    if (row.server_version != 0) {
      auto removed = co_await parts_.cloud.remove(row.profile_id, row.server_version);
      if (!removed) {
        if (removed.error().stops_run()) co_return outcome_of(removed.error());
        if (removed.error().is<CloudError::Other>()) {
          item_failed(row.profile_id, removed.error());
          co_return Outcome::Success;
        }
      }
    }
    co_await delete_if(row.profile_id, row.updated_at_ms);
    co_return Outcome::Success;
  }

  // Uploads one dirty row; answers the error that stops the run, if any.
  boost::asio::awaitable<std::optional<CloudError>> push(const ProfileRow& row) {
    auto stored = co_await parts_.cloud.put(row.profile_id, row.server_version, row.doc);
    if (stored) {
      co_await upsert_if(from_cloud(row.profile_id, std::move(*stored)), row.updated_at_ms);
      co_return std::nullopt;
    }
    if (stored.error().stops_run()) co_return std::move(stored.error());
    if (stored.error().is<CloudError::Conflict>()) {
      auto copied = co_await conflict_copy(row);
      co_return copied;
    }
    item_failed(row.profile_id, stored.error());
    co_return std::nullopt;
  }

  boost::asio::awaitable<std::optional<CloudError>> conflict_copy(const ProfileRow& row) {
    const std::string copy_id = sync_.ids_.v7().to_string();
    const std::string name = copy_name(name_of(row.doc), kConflictSuffix);
    ProfileRow copy{copy_id, copy_document(row.doc, copy_id, name), 0, 0, parts_.now_ms(), true, false};
    co_await upsert_if(copy, std::nullopt);
    ProfileRow rejected = row;
    rejected.dirty = false;
    co_await upsert_if(rejected, row.updated_at_ms);
    kConflictLog.info("live_profiles.sync.conflict", {{"profile_id", row.profile_id}, {"copy_id", copy_id}});
    status_.conflicts.push_back(SyncConflict{row.profile_id, copy_id, name});

    auto cloud = co_await parts_.cloud.get(row.profile_id);
    if (cloud) {
      co_await upsert_if(from_cloud(row.profile_id, std::move(*cloud)), row.updated_at_ms);
    } else if (cloud.error().is<CloudError::NotFound>()) {
      co_await delete_if(row.profile_id, row.updated_at_ms);
    } else if (cloud.error().stops_run()) {
      co_return std::move(cloud.error());
    } else {
      item_failed(row.profile_id, cloud.error());
    }
    auto pushed = co_await push(copy);
    co_return pushed;
  }

  boost::asio::awaitable<Outcome> pull() {
    auto cloud = co_await parts_.cloud.list();
    if (!cloud) co_return outcome_of(cloud.error());
    auto listed = co_await parts_.repo.list_rows(true);
    const std::vector<ProfileRow> rows = listed ? std::move(*listed) : std::vector<ProfileRow>{};
    std::unordered_set<std::string> cloud_ids;
    for (const CloudProfileRef& entry : cloud->items) {
      cloud_ids.insert(entry.profile_id);
      const ProfileRow* local = find_row(rows, entry.profile_id);
      const bool wanted =
          !local || (!local->dirty && !local->deleted && local->server_version != entry.profile_version);
      if (!wanted) continue;
      auto fetched = co_await parts_.cloud.get(entry.profile_id);
      if (!fetched) {
        if (fetched.error().stops_run()) co_return outcome_of(fetched.error());
        kLog.warn("live_profiles.sync.get_failed",
                  {{"profile_id", entry.profile_id}, {"code", cloud_error_code(fetched.error())}});
        continue;
      }
      const std::optional<std::int64_t> read_at = local ? std::optional(local->updated_at_ms) : std::nullopt;
      co_await upsert_if(from_cloud(entry.profile_id, std::move(*fetched)), read_at);
    }
    if (!cloud->complete) co_return Outcome::Success;
    for (const ProfileRow& row : rows) {
      if (row.dirty || row.deleted || row.server_version < 1 || cloud_ids.contains(row.profile_id)) continue;
      co_await delete_if(row.profile_id, row.updated_at_ms);
    }
    co_return Outcome::Success;
  }

  ProfileRow from_cloud(const std::string& id, CloudProfile profile) const {
    json::Value document = std::move(profile.document);
    document["profile_id"] = id;
    document["profile_version"] = profile.profile_version;
    return ProfileRow{id, std::move(document), profile.profile_version, profile.profile_version, parts_.now_ms(),
                      false, false};
  }

  boost::asio::awaitable<void> upsert_if(ProfileRow row, std::optional<std::int64_t> read_at_ms) {
    auto applied = co_await parts_.repo.upsert_row_if(std::move(row), read_at_ms);
    if (applied && *applied) changed = true;
  }

  boost::asio::awaitable<void> delete_if(std::string id, std::int64_t read_at_ms) {
    auto applied = co_await parts_.repo.delete_row_if(std::move(id), read_at_ms);
    if (applied && *applied) changed = true;
  }

  void item_failed(const std::string& profile_id, const CloudError& error) {
    const std::string code = cloud_error_code(error);
    kLog.warn("live_profiles.sync.item_failed", {{"profile_id", profile_id}, {"code", code}});
    status_.last_error = code;
    status_.last_error_profile = profile_id;
  }

  ProfileSync& sync_;
  ProfileSyncParts& parts_;
  ProfileSyncStatus& status_;
};

ProfileSync::ProfileSync(ProfileSyncParts parts) : parts_(std::move(parts)) {}

ProfileSyncStatus ProfileSync::status() const {
  const std::shared_lock lock(status_mutex_);
  return status_;
}

boost::asio::awaitable<ProfileSyncStatus> ProfileSync::sync() {
  auto guard = co_await sync_lock_.lock();
  ProfileSyncStatus status;
  status.last_sync_ms = this->status().last_sync_ms;
  Run run(*this, status);

  Outcome outcome = Outcome::NoSession;
  if (const std::optional<std::string> user = parts_.user_id ? parts_.user_id() : std::nullopt) {
    outcome = co_await run.run(*user);
  }
  switch (outcome) {
    case Outcome::Success:
      status.mode = SyncMode::Cloud;
      status.last_sync_ms = parts_.now_ms();
      parts_.live_actions.set_cloud_allows(true);
      break;
    case Outcome::Disabled:
      status.mode = SyncMode::LocalOnly;
      parts_.live_actions.set_cloud_allows(false);
      kLog.debug("live_profiles.sync.local_only");
      break;
    case Outcome::Unavailable:
      status.mode = SyncMode::Offline;
      status.last_error = "NETWORK";
      break;
    case Outcome::Internal:
      status.mode = SyncMode::Offline;
      status.last_error = "COMMON_INTERNAL";
      break;
    case Outcome::NoSession:
      status.mode = SyncMode::Offline;
      break;
  }
  auto rows = co_await parts_.repo.list_rows(true);
  if (rows) {
    status.pending = std::count_if(rows->begin(), rows->end(), [](const ProfileRow& r) { return r.dirty || r.deleted; });
  }
  {
    const std::unique_lock lock(status_mutex_);
    status_ = status;
  }
  platform::emit_event(parts_.events, kSyncEvent, status);
  guard.unlock();

  if (run.changed) {
    co_await parts_.active.reconcile();
    parts_.events.emit(kChangedEvent, json::Value{{"what", "list"}});
  }
  co_return status;
}

}  // namespace qv::app::live_profiles
