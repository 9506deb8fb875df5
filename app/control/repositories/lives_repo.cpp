// control/repositories/lives_repo.cpp - the SQL of the table `lives`.
#include "control/repositories/lives_repo.hpp"

#include <string>
#include <utility>

#include "qv/text/time_format.hpp"

namespace qv::app::control::lives_repo {
namespace {

constexpr const char* kListOpen =
    "SELECT l.live_id, l.room_id, l.unique_id, l.observer, l.started_at, l.ended_at, l.end_reason, "
    "MAX(l.started_at, COALESCE(i.last_event_at, l.started_at)) "
    "FROM lives l LEFT JOIN ingest_lives i ON i.live_id = l.live_id WHERE l.ended_at IS NULL ORDER BY l.started_at";

RowRead<OpenLive> read_row(const db::Statement& row) {
  const std::string key = row.column_text(0);
  const auto fail = [&](std::string reason) { return std::unexpected(UnreadableRow{key, std::move(reason)}); };
  auto live_id = Uuid::parse_any_form(key);
  if (!live_id) return fail("live_id: " + live_id.error().message());
  auto started = text::parse_rfc3339_ms(row.column_text(4));
  if (!started) return fail("started_at: " + started.error().message());
  OpenLive open;
  open.live.live_id = *live_id;
  open.live.room_id = row.column_text(1);
  open.live.unique_id = row.column_text(2);
  open.live.observer = row.column_int64(3) != 0;
  open.live.started_at_ms = *started;
  if (auto ended = row.column_optional_text(5)) {
    auto ended_ms = text::parse_rfc3339_ms(*ended);
    if (!ended_ms) return fail("ended_at: " + ended_ms.error().message());
    open.live.ended_at_ms = *ended_ms;
  }
  if (auto reason = row.column_optional_text(6)) open.live.end_reason = end_reason_from_text(*reason);
  auto last_seen = text::parse_rfc3339_ms(row.column_text(7));
  if (!last_seen) return fail("last_event_at: " + last_seen.error().message());
  open.last_seen_ms = *last_seen;
  return open;
}

}  // namespace

void insert(const db::Database& database, const LiveRecord& live) {
  database.write_detached(
      "lives.insert", [id = live.live_id.to_string(), room = live.room_id, unique = live.unique_id,
                       observer = live.observer ? 1 : 0,
                       started = text::format_utc_millis(live.started_at_ms)](db::Connection& c) {
        return c.execute("INSERT OR IGNORE INTO lives (live_id, room_id, unique_id, observer, started_at, ended_at, "
                         "end_reason) VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL)",
                         id, room, unique, observer, started);
      });
}

void end(const db::Database& database, const Uuid& live_id, std::int64_t ended_at_ms, EndReason reason) {
  database.write_detached("lives.end", [id = live_id.to_string(), ended = text::format_utc_millis(ended_at_ms),
                                        why = std::string(tiktok_capture::as_str(reason))](db::Connection& c) {
    return c.execute("UPDATE lives SET ended_at = ?2, end_reason = ?3 WHERE live_id = ?1 AND ended_at IS NULL", id,
                     ended, why);
  });
}

boost::asio::awaitable<std::expected<std::vector<RowRead<OpenLive>>, db::Error>> list_open(
    const db::Database& database) {
  auto select = [](db::Connection& c) -> std::expected<std::vector<RowRead<OpenLive>>, db::Error> {
    auto statement = c.prepare(kListOpen);
    if (!statement) return std::unexpected(statement.error());
    std::vector<RowRead<OpenLive>> out;
    for (;;) {
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      if (!*step) return out;
      out.push_back(read_row(*statement));
    }
  };
  auto rows = co_await database.read(std::move(select));  // named first: see clock_skew_repo.cpp
  co_return rows;
}

}  // namespace qv::app::control::lives_repo
