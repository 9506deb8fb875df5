// live_profiles/repositories/profiles_repo.cpp - the SQL of the local profile copy.
#include "live_profiles/repositories/profiles_repo.hpp"

#include <utility>

#include "platform/errors/storage_error.hpp"
#include "qv/db/connection.hpp"
#include "qv/json/parse_value.hpp"
#include "qv/json/value.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

// Stores profile rows and this area's settings in SQLite. Public methods wrap their SQL in an
// operation that owns its inputs, hand it to the database as a read or a write, await it and turn
// a database error into a platform error. Free functions do the statement work on the connection
// they are given, so a check and the write that depends on it can share one write job. Plain
// settings go through the settings repository instead.
constexpr log::Target kLog{"live_profiles"};

// The bound flag switches the filter: 0 keeps rows with deleted = 0, 1 lets tombstones through as
// well. The id breaks ties, so equal times still list in a fixed order.
constexpr const char* kList =
    "SELECT profile_id, doc_json, profile_version, server_version, dirty, deleted, updated_at_ms "
    "FROM live_profiles WHERE deleted = 0 OR ?1 ORDER BY updated_at_ms DESC, profile_id";
// Must name the same columns in the same order as kList, because read_row takes them by position.
constexpr const char* kGet =
    "SELECT profile_id, doc_json, profile_version, server_version, dirty, deleted, updated_at_ms "
    "FROM live_profiles WHERE profile_id = ?1";
// An existing row is updated in place; "excluded" is SQLite's name for the row that was offered
// for insertion. A new column has to be added to the list, the values and the update part.
constexpr const char* kUpsert =
    "INSERT INTO live_profiles (profile_id, doc_json, profile_version, server_version, dirty, deleted, "
    "updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(profile_id) DO UPDATE SET "
    "doc_json = excluded.doc_json, profile_version = excluded.profile_version, "
    "server_version = excluded.server_version, dirty = excluded.dirty, deleted = excluded.deleted, "
    "updated_at_ms = excluded.updated_at_ms";
// Ends in its WHERE clause because delete_row_if appends a further condition to it.
constexpr const char* kDelete = "DELETE FROM live_profiles WHERE profile_id = ?1";
constexpr const char* kUpdatedAt = "SELECT updated_at_ms FROM live_profiles WHERE profile_id = ?1";
// Lets claim_owner write a setting on the connection of its own job, together with the wipe. The
// value must already be JSON text.
constexpr const char* kSettingUpsert =
    "INSERT INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at_ms = excluded.updated_at_ms";

using Rows = std::expected<std::vector<ProfileRow>, db::Error>;

ProfileRow read_row(const db::Statement& row) {
  ProfileRow out;
  out.profile_id = row.column_text(0);
  // A document that does not parse becomes null and the row is still returned, so one unreadable
  // text does not fail a whole list.
  out.doc = json::parse_value(row.column_text(1)).value_or(nullptr);
  out.profile_version = row.column_int64(2);
  out.server_version = row.column_int64(3);
  out.dirty = row.column_int64(4) != 0;
  out.deleted = row.column_int64(5) != 0;
  out.updated_at_ms = row.column_int64(6);
  return out;
}

// Prepares, binds and steps until no row is left. An error at a later step drops the rows gathered
// so far, so a caller gets the full result or an error.
template <class... Values>
Rows select_rows(db::Connection& c, const char* sql, const Values&... values) {
  auto statement = c.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(values...); !bound) return std::unexpected(bound.error());
  std::vector<ProfileRow> out;
  for (;;) {
    auto step = statement->step();
    if (!step) return std::unexpected(step.error());
    if (!*step) return out;
    out.push_back(read_row(*statement));
  }
}

// Takes the document as ready text and does not look at row.doc. The arguments follow the order of
// ?1 to ?7.
std::expected<void, db::Error> upsert(db::Connection& c, const ProfileRow& row, const std::string& doc_json) {
  auto changed = c.execute(kUpsert, row.profile_id, doc_json, row.profile_version, row.server_version, row.dirty,
                           row.deleted, row.updated_at_ms);
  if (!changed) return std::unexpected(changed.error());
  return {};
}

// The stored `updated_at_ms` of the row, none when there is no row.
std::expected<std::optional<std::int64_t>, db::Error> updated_at(db::Connection& c, const std::string& id) {
  auto statement = c.prepare(kUpdatedAt);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(id); !bound) return std::unexpected(bound.error());
  auto step = statement->step();
  if (!step) return std::unexpected(step.error());
  if (!*step) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{statement->column_int64(0)};
}

// The stored owner; none for no row or a value that is not a JSON string.
std::expected<std::optional<std::string>, db::Error> stored_owner(db::Connection& c) {
  auto statement = c.prepare("SELECT value FROM settings WHERE key = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(kOwnerKey); !bound) return std::unexpected(bound.error());
  auto step = statement->step();
  if (!step) return std::unexpected(step.error());
  if (!*step) return std::optional<std::string>{};
  const auto value = json::parse_value(statement->column_text(0));
  if (!value || !value->is_string()) return std::optional<std::string>{};
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace

// Members are initialised in the order the class declares them, settings_ last. That is why the
// first two copy and the last one moves; declaring settings_ earlier would leave the others
// copying moved-from values.
ProfilesRepo::ProfilesRepo(db::Database database, std::function<std::int64_t()> now_ms)
    : database_(database), now_ms_(now_ms), settings_(std::move(database), std::move(now_ms)) {}

RepoResult<std::vector<ProfileRow>> ProfilesRepo::list_rows(bool include_deleted) const {
  auto operation = [include_deleted](db::Connection& c) { return select_rows(c, kList, include_deleted); };
  auto rows = co_await database_.read(std::move(operation));
  if (!rows) co_return std::unexpected(platform::storage_error(rows.error()));
  std::vector<ProfileRow> out = std::move(*rows);
  co_return out;
}

// The conflict clause of kUpsert needs profile_id to be unique, so at most one row comes back and
// the front one is the answer.
RepoResult<std::optional<ProfileRow>> ProfilesRepo::get_row(std::string profile_id) const {
  auto operation = [id = std::move(profile_id)](db::Connection& c) { return select_rows(c, kGet, id); };
  auto rows = co_await database_.read(std::move(operation));
  if (!rows) co_return std::unexpected(platform::storage_error(rows.error()));
  if (rows->empty()) co_return std::optional<ProfileRow>{};
  co_return std::optional<ProfileRow>{std::move(rows->front())};
}

RepoResult<void> ProfilesRepo::upsert_row(ProfileRow row) const {
  // Captures are initialised left to right, so the document is turned into text before the row is
  // moved away. Swapping them would serialise a moved-from row.
  auto operation = [doc = json::to_text(row.doc), row = std::move(row)](db::Connection& c) { return upsert(c, row, doc); };
  auto done = co_await database_.write(std::move(operation));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return std::expected<void, platform::PlatformError>{};
}

// Removes the row itself and leaves no tombstone; marking a profile as deleted is an upsert with
// the flag set.
RepoResult<void> ProfilesRepo::delete_row(std::string profile_id) const {
  auto operation = [id = std::move(profile_id)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(kDelete, id);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(operation));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return std::expected<void, platform::PlatformError>{};
}

RepoResult<bool> ProfilesRepo::upsert_row_if(ProfileRow row, std::optional<std::int64_t> read_at_ms) const {
  auto operation = [doc = json::to_text(row.doc), row = std::move(row),
                                        read_at_ms](db::Connection& c) -> std::expected<bool, db::Error> {
    auto stored = updated_at(c, row.profile_id);
    if (!stored) return std::unexpected(stored.error());
    // Compares two optionals, so absence counts as a value. Read 1000 and stored 1000 writes;
    // stored 1200, or a row gone since, answers false. With none given, a missing row is inserted
    // and an existing one is left alone. The check runs in the same job as the write, so no other
    // write job can come between them.
    if (*stored != read_at_ms) return false;
    auto written = upsert(c, row, doc);
    if (!written) return std::unexpected(written.error());
    return true;
  };
  auto done = co_await database_.write(std::move(operation));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return *done;
}

RepoResult<bool> ProfilesRepo::delete_row_if(std::string profile_id, std::int64_t read_at_ms) const {
  auto operation = [id = std::move(profile_id), read_at_ms](db::Connection& c) -> std::expected<bool, db::Error> {
        // Check and delete are one statement here. No row changed means either a newer local write
        // or no row at all, and both answer false.
        auto changed = c.execute(kDelete + std::string(" AND updated_at_ms = ?2"), id, read_at_ms);
        if (!changed) return std::unexpected(changed.error());
        return *changed > 0;
      };
  auto done = co_await database_.write(std::move(operation));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return *done;
}

// Three outcomes: the same owner changes nothing, no stored owner records the user and keeps the
// rows already there, and another owner's rows are wiped before the user is recorded.
RepoResult<bool> ProfilesRepo::claim_owner(std::string user_id) const {
  struct Claimed {
    bool wiped = false;
    std::int64_t unsent = 0;  // the previous owner's edits not yet sent to the cloud
  };
  // The JSON text is made before user_id is moved into the next capture, so this order matters.
  auto operation = [owner_json = json::to_text(json::Value(user_id)), user_id = std::move(user_id),
                                        now = now_ms_()](
                                           db::Connection& c) -> std::expected<Claimed, db::Error> {
    auto owner = stored_owner(c);
    if (!owner) return std::unexpected(owner.error());
    // An absent owner equals no user id, so a first claim goes on to the write below.
    if (*owner == user_id) return Claimed{};
    Claimed claimed{owner->has_value(), 0};
    if (claimed.wiped) {
      // Unsent rows go first so that the change count tells how many there were. With 5 rows of
      // which 2 are dirty, this counts 2 and the next statement removes the other 3. Dirty
      // tombstones count too.
      auto unsent = c.execute("DELETE FROM live_profiles WHERE dirty = 1");
      if (!unsent) return std::unexpected(unsent.error());
      claimed.unsent = *unsent;
      if (auto rows = c.execute("DELETE FROM live_profiles"); !rows) return std::unexpected(rows.error());
      // The stored choice names a profile of the previous owner, which has just been removed.
      if (auto active = c.execute("DELETE FROM settings WHERE key = ?1", kActiveKey); !active) {
        return std::unexpected(active.error());
      }
    }
    if (auto written = c.execute(kSettingUpsert, kOwnerKey, owner_json, now); !written) {
      return std::unexpected(written.error());
    }
    return claimed;
  };
  auto done = co_await database_.write(std::move(operation));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  // Logged after the job has succeeded, so a failed claim reports no dropped edits.
  if (done->unsent > 0) kLog.warn("live_profiles.owner_switch_dropped_unsent", {{"count", done->unsent}});
  co_return done->wiped;
}

// An asio awaitable starts when it is awaited, and the key is copied only then. The characters
// behind the view must live until that point, as those of the key constants do.
RepoResult<std::optional<json::Value>> ProfilesRepo::read_setting(std::string_view key) const {
  auto value = co_await settings_.get(std::string(key));
  co_return value;
}

RepoResult<void> ProfilesRepo::write_setting(std::string_view key, json::Value value) const {
  auto done = co_await settings_.set(std::string(key), std::move(value));
  co_return done;
}

}  // namespace qv::app::live_profiles
