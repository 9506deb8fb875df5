// live_profiles/services/profiles_service.cpp - the profile operations over the local copy.
#include "live_profiles/services/profiles_service.hpp"

#include <algorithm>
#include <utility>

#include "live_profiles/services/document.hpp"
#include "live_profiles/services/errors.hpp"
#include "live_profiles/services/profile_copy.hpp"

namespace qv::app::live_profiles {

ProfilesService::ProfilesService(ProfilesRepo repo, ActiveService& active, platform::UiEventSink& events,
                                 std::function<std::int64_t()> now_ms, std::function<void()> start_sync)
    : repo_(std::move(repo)),
      active_(active),
      events_(events),
      now_ms_(std::move(now_ms)),
      start_sync_(std::move(start_sync)) {}

ServiceResult<std::vector<ProfileSummary>> ProfilesService::list() const {
  auto rows = co_await repo_.list_rows(false);
  if (!rows) co_return std::unexpected(internal_error(std::move(rows.error())));
  std::vector<ProfileSummary> out;
  out.reserve(rows->size());
  for (const ProfileRow& row : *rows) out.push_back(summary_of(row));
  co_return out;
}

ServiceResult<ProfileDetail> ProfilesService::load(std::string profile_id) const {
  auto row = co_await repo_.get_row(profile_id);
  if (!row) co_return std::unexpected(internal_error(std::move(row.error())));
  if (!*row || (*row)->deleted) co_return std::unexpected(profile_not_found(std::move(profile_id)));
  co_return detail_of(**row);
}

ServiceResult<ProfileDetail> ProfilesService::save(json::Value document, std::optional<std::string> profile_id) {
  auto guard = co_await lock_.lock();
  auto saved = co_await save_locked(std::move(document), std::move(profile_id));
  guard.unlock();
  if (saved) co_await after_change();
  co_return saved;
}

ServiceResult<ProfileDetail> ProfilesService::save_locked(json::Value document,
                                                          std::optional<std::string> profile_id) {
  auto listed = co_await repo_.list_rows(false);
  if (!listed) co_return std::unexpected(internal_error(std::move(listed.error())));
  const std::vector<ProfileRow> rows = std::move(*listed);

  std::string id;
  std::int64_t base_version = 0;
  if (profile_id && !profile_id->empty()) {
    auto loaded = co_await load(*profile_id);
    if (!loaded) co_return std::unexpected(std::move(loaded.error()));
    id = std::move(*profile_id);
    base_version = loaded->summary.server_version;
  } else {
    if (rows.size() >= kMaxProfiles) co_return std::unexpected(profile_limit());
    id = ids_.v7().to_string();
  }

  auto checked = check_profile_document(std::move(document), id, base_version);
  if (!checked) co_return std::unexpected(invalid_profile_error(checked.error()));

  for (const std::string& game : checked->compiled.profile.games) {
    for (const ProfileRow& other : rows) {
      if (other.profile_id == id) continue;
      const auto games = games_of(other.doc);
      if (std::find(games.begin(), games.end(), game) != games.end()) co_return std::unexpected(game_taken(game));
    }
  }

  ProfileRow row{id, std::move(checked->document), base_version, base_version, now_ms_(), true, false};
  auto stored = co_await repo_.upsert_row(row);
  if (!stored) co_return std::unexpected(internal_error(std::move(stored.error())));
  co_return detail_of(row);
}

ServiceResult<void> ProfilesService::remove(std::string profile_id) {
  auto guard = co_await lock_.lock();
  auto row = co_await repo_.get_row(profile_id);
  if (!row) co_return std::unexpected(internal_error(std::move(row.error())));
  if (!*row || (*row)->deleted) co_return std::unexpected(profile_not_found(std::move(profile_id)));

  ProfileRow tombstone = std::move(**row);
  std::expected<void, platform::PlatformError> removed;
  if (tombstone.server_version == 0) {
    removed = co_await repo_.delete_row(profile_id);
  } else {
    tombstone.dirty = true;
    tombstone.deleted = true;
    tombstone.updated_at_ms = now_ms_();
    removed = co_await repo_.upsert_row(std::move(tombstone));
  }
  if (!removed) co_return std::unexpected(internal_error(std::move(removed.error())));

  auto active = co_await repo_.read_setting(kActiveKey);
  if (!active) co_return std::unexpected(internal_error(std::move(active.error())));
  if (*active && (*active)->is_string() && (*active)->get<std::string>() == profile_id) {
    auto cleared = co_await repo_.write_setting(kActiveKey, nullptr);
    if (!cleared) co_return std::unexpected(internal_error(std::move(cleared.error())));
  }
  guard.unlock();
  co_await after_change();
  co_return std::expected<void, platform::CommandError>{};
}

ServiceResult<ProfileDetail> ProfilesService::duplicate(std::string profile_id) {
  auto guard = co_await lock_.lock();
  auto loaded = co_await load(std::move(profile_id));
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  const std::string name = copy_name(loaded->summary.name, kDuplicateSuffix);
  auto saved = co_await save_locked(copy_document(loaded->profile, "", name), std::nullopt);
  guard.unlock();
  if (saved) co_await after_change();
  co_return saved;
}

boost::asio::awaitable<void> ProfilesService::after_change() {
  co_await active_.reconcile();
  events_.emit(kChangedEvent, json::Value{{"what", "list"}});
  if (start_sync_) start_sync_();
}

}  // namespace qv::app::live_profiles
