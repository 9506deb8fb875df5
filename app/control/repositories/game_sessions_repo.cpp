// control/repositories/game_sessions_repo.cpp - the SQL of the table `game_sessions`.
#include "control/repositories/game_sessions_repo.hpp"

#include <string>
#include <utility>

#include "qv/text/time_format.hpp"

namespace qv::app::control::game_sessions_repo {
namespace {

RowRead<GameSessionRecord> read_row(const db::Statement& row) {
  const std::string key = row.column_text(0);
  const auto fail = [&](std::string reason) { return std::unexpected(UnreadableRow{key, std::move(reason)}); };
  GameSessionRecord session;
  const auto uuid_at = [&](int column, Uuid& out) -> bool {
    auto parsed = Uuid::parse_any_form(row.column_text(column));
    if (parsed) out = *parsed;
    return parsed.has_value();
  };
  if (!uuid_at(0, session.game_session_id)) return fail("game_session_id");
  if (!uuid_at(1, session.live_id)) return fail("live_id");
  if (!uuid_at(2, session.game_id)) return fail("game_id");
  session.platform = platform_from_text(row.column_text(3));
  session.roblox_session_id = row.column_optional_text(4);
  auto started = text::parse_rfc3339_ms(row.column_text(5));
  if (!started) return fail("started_at: " + started.error().message());
  session.started_at_ms = *started;
  return session;
}

}  // namespace

void insert(const db::Database& database, const GameSessionRecord& session) {
  database.write_detached(
      "game_sessions.insert",
      [id = session.game_session_id.to_string(), live = session.live_id.to_string(), game = session.game_id.to_string(),
       platform = std::string(platform_text(session.platform)), roblox = session.roblox_session_id,
       started = text::format_utc_millis(session.started_at_ms)](db::Connection& c) {
        return c.execute("INSERT OR IGNORE INTO game_sessions (game_session_id, live_id, game_id, platform, "
                         "roblox_session_id, started_at, ended_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL)",
                         id, live, game, platform, roblox, started);
      });
}

void end(const db::Database& database, const Uuid& game_session_id, std::int64_t ended_at_ms) {
  database.write_detached("game_sessions.end", [id = game_session_id.to_string(),
                                                ended = text::format_utc_millis(ended_at_ms)](db::Connection& c) {
    return c.execute("UPDATE game_sessions SET ended_at = ?2 WHERE game_session_id = ?1 AND ended_at IS NULL", id,
                     ended);
  });
}

boost::asio::awaitable<std::expected<std::vector<RowRead<GameSessionRecord>>, db::Error>> list_open(
    const db::Database& database, const Uuid& live_id) {
  auto select =
      [id = live_id.to_string()](db::Connection& c) -> std::expected<std::vector<RowRead<GameSessionRecord>>, db::Error> {
        auto statement = c.prepare(
            "SELECT game_session_id, live_id, game_id, platform, roblox_session_id, started_at, ended_at "
            "FROM game_sessions WHERE live_id = ?1 AND ended_at IS NULL ORDER BY started_at, game_session_id");
        if (!statement) return std::unexpected(statement.error());
        auto bound = statement->bind_all(id);
        if (!bound) return std::unexpected(bound.error());
        std::vector<RowRead<GameSessionRecord>> out;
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

}  // namespace qv::app::control::game_sessions_repo
