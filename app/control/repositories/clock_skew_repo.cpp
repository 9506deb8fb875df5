// control/repositories/clock_skew_repo.cpp - the SQL of the table `clock_skew`.
#include "control/repositories/clock_skew_repo.hpp"

#include <utility>

namespace qv::app::control {

// Keeps the latest clock difference in a single database row: the save inserts or overwrites it
// through the writer, and the load reads it back as an optional number. Both wrap their SQL in a
// lambda that the database runs on a connection, and both hand database errors to the caller
// unchanged.
boost::asio::awaitable<std::expected<void, db::Error>> save_clock_skew(const db::Database& database,
                                                                     std::int64_t skew_ms, std::string measured_at) {
  // Lambdas are named before the await: GCC 12 destroys a temporary in a co_await operand twice.
  auto upsert = [skew_ms, at = std::move(measured_at)](db::Connection& c) {
    // The id is always 1, so a second save hits the conflict and updates that row instead of
    // adding another.
    return c.execute(
        "INSERT INTO clock_skew (id, skew_ms, measured_at) VALUES (1, ?1, ?2) ON CONFLICT(id) DO UPDATE SET "
        "skew_ms = excluded.skew_ms, measured_at = excluded.measured_at",
        skew_ms, at);
  };
  auto saved = co_await database.write(std::move(upsert));
  if (!saved) co_return std::unexpected(saved.error());
  co_return std::expected<void, db::Error>{};
}

boost::asio::awaitable<std::expected<std::optional<std::int64_t>, db::Error>> load_clock_skew(
    const db::Database& database) {
  auto select = [](db::Connection& c) -> std::expected<std::optional<std::int64_t>, db::Error> {
    auto statement = c.prepare("SELECT skew_ms FROM clock_skew WHERE id = 1");
    if (!statement) return std::unexpected(statement.error());
    auto step = statement->step();
    if (!step) return std::unexpected(step.error());
    // No row is a success without a value, so callers can tell "never measured" from a failed read
    // and from a stored difference of 0.
    if (!*step) return std::nullopt;
    return statement->column_int64(0);
  };
  auto loaded = co_await database.read(std::move(select));
  co_return loaded;
}

}  // namespace qv::app::control
