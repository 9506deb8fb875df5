// capture/ownership/ownership_cache.cpp - the ownership rows' SQL and their age rule.
#include "capture/ownership/ownership_cache.hpp"

#include <utility>

#include "qv/db/connection.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::capture {

// Stores, deletes and reads the one ownership row of a user, and judges whether a row is recent
// enough to use. Each database function moves its arguments into a closure, hands that to the
// database to run, and passes any error back unchanged. Reading does not check the age, so a
// caller must pass `verified_at` to `ownership_row_fresh` before relying on a row.
boost::asio::awaitable<std::expected<void, db::Error>> write_ownership_row(const db::Database& database,
                                                                          OwnershipRow row) {
  auto upsert = [row = std::move(row)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(
        "INSERT OR REPLACE INTO tiktok_ownership (user_id, tiktok_user_id, unique_id, verified_at) "
        "VALUES (?1, ?2, ?3, ?4)",
        row.user_id, row.tiktok_user_id, row.unique_id, row.verified_at);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database.write(std::move(upsert));
  co_return done;
}

boost::asio::awaitable<std::expected<void, db::Error>> delete_ownership_row(const db::Database& database,
                                                                           std::string user_id) {
  auto remove = [user = std::move(user_id)](db::Connection& c) -> std::expected<void, db::Error> {
    // Deleting nothing still counts as success, so the call can be repeated.
    auto changed = c.execute("DELETE FROM tiktok_ownership WHERE user_id = ?1", user);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database.write(std::move(remove));
  co_return done;
}

boost::asio::awaitable<std::expected<std::optional<OwnershipRow>, db::Error>> read_ownership_row(
    const db::Database& database, std::string user_id) {
  auto select = [user = std::move(user_id)](db::Connection& c) -> std::expected<std::optional<OwnershipRow>, db::Error> {
    auto statement =
        c.prepare("SELECT user_id, tiktok_user_id, unique_id, verified_at FROM tiktok_ownership WHERE user_id = ?1");
    if (!statement) return std::unexpected(statement.error());
    auto bound = statement->bind_all(user);
    if (!bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    // Columns are read by position and must follow the order of the SELECT list.
    return OwnershipRow{statement->column_text(0), statement->column_text(1), statement->column_text(2),
                        statement->column_text(3)};
  };
  auto loaded = co_await database.read(std::move(select));
  co_return loaded;
}

bool ownership_row_fresh(std::string_view verified_at, std::int64_t now_ms) {
  const auto at = text::parse_rfc3339_ms(verified_at);
  // A date that cannot be read counts as stale, not as an error.
  if (!at) return false;
  const std::int64_t age_ms = now_ms - *at;
  // The upper limit is exclusive and the lower one inclusive. An age of exactly 604,800,000 ms is
  // refused, one of -86,400,000 ms is accepted, and one millisecond further ahead is refused.
  return age_ms < kOwnershipCacheMaxAgeMs && age_ms >= -kOwnershipCacheFutureSkewMs;
}

}  // namespace qv::app::capture
