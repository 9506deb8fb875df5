// live_profiles/repositories/profiles_repo.hpp - the table `live_profiles` and this area's settings.
//
// Reads run on the blocking pool with a connection of their own; writes are awaited jobs of the
// database writer, each atomic. Lists come newest local write first, equal times by id. The
// guarded writes (`upsert_row_if`, `delete_row_if`) apply only while the row's `updated_at_ms` is
// still the one the caller read (or the row is still absent), so a sync never overwrites an edit
// saved while it talked to the cloud. `claim_owner` gives the local copy to one cloud user: a
// different stored owner wipes every profile row and the active-profile setting. Edits of the
// previous owner that were not sent yet go with them, logged "live_profiles.owner_switch_dropped_unsent"
// (warning) {count}.
//
// Lives on: any thread; copies share the database handle.
// Errors: PlatformError::Storage with the store's text ("el hilo escritor terminó", SQLite's own).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/models/profile_row.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/db/database.hpp"
#include "settings/settings_repository.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kActiveKey = "live_profiles.active";
inline constexpr std::string_view kOwnerKey = "live_profiles.owner_user_id";

template <class T>
using RepoResult = boost::asio::awaitable<std::expected<T, platform::PlatformError>>;

class ProfilesRepo {
 public:
  // `now_ms` is the wall clock in Unix milliseconds.
  ProfilesRepo(db::Database database, std::function<std::int64_t()> now_ms);

  [[nodiscard]] RepoResult<std::vector<ProfileRow>> list_rows(bool include_deleted) const;
  // Tombstones too; none for an unknown id.
  [[nodiscard]] RepoResult<std::optional<ProfileRow>> get_row(std::string profile_id) const;
  // Replaces every column of the row.
  [[nodiscard]] RepoResult<void> upsert_row(ProfileRow row) const;
  // No error for an unknown id.
  [[nodiscard]] RepoResult<void> delete_row(std::string profile_id) const;
  // As above, but only while the stored `updated_at_ms` equals `read_at_ms` (none: no row exists);
  // answers whether the write applied.
  [[nodiscard]] RepoResult<bool> upsert_row_if(ProfileRow row, std::optional<std::int64_t> read_at_ms) const;
  [[nodiscard]] RepoResult<bool> delete_row_if(std::string profile_id, std::int64_t read_at_ms) const;

  // True when another owner's copy was wiped.
  [[nodiscard]] RepoResult<bool> claim_owner(std::string user_id) const;

  // None for no row or a value that is not JSON.
  [[nodiscard]] RepoResult<std::optional<json::Value>> read_setting(std::string_view key) const;
  [[nodiscard]] RepoResult<void> write_setting(std::string_view key, json::Value value) const;

 private:
  db::Database database_;
  std::function<std::int64_t()> now_ms_;
  settings::SettingsRepository settings_;
};

}  // namespace qv::app::live_profiles
