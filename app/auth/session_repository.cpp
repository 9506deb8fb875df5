// auth/session_repository.cpp - the session row's select, upsert and delete.
#include "auth/session_repository.hpp"

#include <utility>

#include "platform/errors/storage_error.hpp"
#include "qv/db/connection.hpp"
#include "qv/json/parse_value.hpp"
#include "qv/json/value.hpp"

namespace qv::app::auth {

namespace {

// Maps the session to the single row with id 1 and back, with the roles kept as a JSON text in one
// column. Each repository method packs its SQL into a lambda, hands it to the database's read or
// write, and turns a database error into a PlatformError once the await returns.
std::vector<std::string> roles_from_text(const std::string& text) {
  const auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> roles;
  for (const json::Value& role : *parsed) {
    // One element of another type discards the whole list: ["admin", 3] gives no roles, not just
    // "admin".
    if (!role.is_string()) return {};
    roles.push_back(role.get<std::string>());
  }
  return roles;
}

std::string roles_to_text(const std::vector<std::string>& roles) { return json::Value(roles).dump(); }

}  // namespace

SessionSummary SessionRecord::summary() const {
  // Filled by position, so the order must follow SessionSummary's fields; swapping the two strings
  // or the two flags would still compile. The sid and the refresh expiry are left out.
  return SessionSummary{user_id, email, roles, must_change_password, logged_in_at_ms, email_verified};
}

boost::asio::awaitable<std::expected<std::optional<SessionRecord>, platform::PlatformError>> SessionRepository::load()
    const {
  auto select = [](db::Connection& c) -> std::expected<std::optional<SessionRecord>, db::Error> {
    auto statement = c.prepare(
        "SELECT user_id, email, sid, roles, must_change_password, logged_in_at_ms, refresh_expires_at_ms, "
        "email_verified FROM session WHERE id = 1");
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // No row is a normal answer, an empty optional, and is kept apart from a failed step.
    if (!*row) return std::nullopt;
    SessionRecord record;
    // The column numbers count from 0 in the order of the SELECT list, so a change to one needs
    // the same change to the other.
    record.user_id = statement->column_text(0);
    record.email = statement->column_text(1);
    record.sid = statement->column_text(2);
    record.roles = roles_from_text(statement->column_text(3));
    // SQLite has no boolean type; the flags come back as integers.
    record.must_change_password = statement->column_int64(4) != 0;
    record.logged_in_at_ms = statement->column_int64(5);
    record.refresh_expires_at_ms = statement->column_int64(6);
    record.email_verified = statement->column_int64(7) != 0;
    return record;
  };
  auto loaded = co_await database_.read(std::move(select));
  if (!loaded) co_return std::unexpected(platform::storage_error(loaded.error()));
  // The two layers differ only in their error type, so the optional moves through as it is, empty
  // or not.
  co_return std::move(*loaded);
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> SessionRepository::save(
    SessionRecord record) const {
  // The order of the captures matters: they are initialised left to right, so the roles text is
  // built while the record still holds its roles. The other way round it would be built from a
  // moved-from vector. The lambda owns both values, as it runs as a job of the writer.
  auto upsert = [roles = roles_to_text(record.roles), record = std::move(record)](
                    db::Connection& c) -> std::expected<void, db::Error> {
    // The id is fixed at 1, so a second login meets the conflict clause and overwrites the other
    // columns instead of adding a row. The arguments bind to ?1 to ?8 in order.
    auto changed = c.execute(
        "INSERT INTO session (id, user_id, email, sid, roles, must_change_password, logged_in_at_ms, "
        "refresh_expires_at_ms, email_verified) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE "
        "SET user_id = excluded.user_id, email = excluded.email, sid = excluded.sid, roles = excluded.roles, "
        "must_change_password = excluded.must_change_password, logged_in_at_ms = excluded.logged_in_at_ms, "
        "refresh_expires_at_ms = excluded.refresh_expires_at_ms, email_verified = excluded.email_verified",
        record.user_id, record.email, record.sid, roles, record.must_change_password, record.logged_in_at_ms,
        record.refresh_expires_at_ms, record.email_verified);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(upsert));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return std::expected<void, platform::PlatformError>{};
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> SessionRepository::clear() const {
  auto remove = [](db::Connection& c) -> std::expected<void, db::Error> {
    // Deleting from an empty table is no error, so clearing twice succeeds.
    auto changed = c.execute("DELETE FROM session");
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(remove));
  if (!done) co_return std::unexpected(platform::storage_error(done.error()));
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace qv::app::auth
