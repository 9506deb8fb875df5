// qv/ingest_store/minutes.cpp - the statements on ingest_minutes.
#include "qv/ingest_store/minutes.hpp"

#include <limits>

#include "qv/ingest_store/conversions.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

constexpr std::string_view kEnsureMinute =
    "INSERT INTO ingest_minutes (live_id, minute_ts) VALUES (?1, ?2) ON CONFLICT DO NOTHING";
constexpr std::string_view kSetViewers =
    "UPDATE ingest_minutes SET viewers = MAX(COALESCE(viewers, 0), ?3) "
    "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";

// One fixed statement per column: the column is chosen from this closed list, never from input.
std::string_view bump_statement(MinuteColumn column) {
  switch (column) {
    case MinuteColumn::Likes:
      return "UPDATE ingest_minutes SET likes = MAX(likes + ?3, 0) "
             "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
    case MinuteColumn::Joins:
      return "UPDATE ingest_minutes SET joins = MAX(joins + ?3, 0) "
             "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
    case MinuteColumn::Comments:
      return "UPDATE ingest_minutes SET comments = MAX(comments + ?3, 0) "
             "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
    case MinuteColumn::Gifts:
      return "UPDATE ingest_minutes SET gifts = MAX(gifts + ?3, 0) "
             "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
    case MinuteColumn::Diamonds:
      return "UPDATE ingest_minutes SET diamonds = MAX(diamonds + ?3, 0) "
             "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
    case MinuteColumn::OpenStreaks:
      break;
  }
  return "UPDATE ingest_minutes SET open_streaks = MAX(open_streaks + ?3, 0) "
         "WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
}

std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return product;
}

}  // namespace

std::expected<void, Error> ensure_minute(db::Connection& connection, std::string_view live_id,
                                         std::string_view minute_ts) {
  auto done = detail::execute(connection, kEnsureMinute, live_id, minute_ts);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

std::expected<void, Error> bump_minute(db::Connection& connection, std::string_view live_id, std::string_view minute_ts,
                                       MinuteColumn column, std::int64_t delta) {
  if (auto ensured = ensure_minute(connection, live_id, minute_ts); !ensured) return ensured;
  auto done = detail::execute(connection, bump_statement(column), live_id, minute_ts, delta);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

std::expected<void, Error> set_minute_viewers(db::Connection& connection, std::string_view live_id,
                                              std::string_view minute_ts, std::int64_t viewers) {
  if (auto ensured = ensure_minute(connection, live_id, minute_ts); !ensured) return ensured;
  auto done = detail::execute(connection, kSetViewers, live_id, minute_ts, viewers);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

std::expected<void, Error> count_gift_minute(db::Connection& connection, std::string_view live_id,
                                             std::string_view time_text, std::int64_t delta,
                                             std::int64_t diamonds_unit) {
  auto minute = minute_of(time_text);
  if (!minute) return std::unexpected(std::move(minute.error()));
  if (auto gifts = bump_minute(connection, live_id, *minute, MinuteColumn::Gifts, delta); !gifts) return gifts;
  return bump_minute(connection, live_id, *minute, MinuteColumn::Diamonds, saturating_product(delta, diamonds_unit));
}

}  // namespace qv::ingest_store
