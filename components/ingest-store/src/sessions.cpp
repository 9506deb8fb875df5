// qv/ingest_store/sessions.cpp - the game_sessions reads and the session-mark upsert.
#include "qv/ingest_store/sessions.hpp"

#include <tuple>

#include "qv/ingest_store/conversions.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Reads the game sessions of a live, finds the one running at an instant and keeps the session
// marks that a seal later selects from. Instants are text in the tables and milliseconds in
// GameSessionRow, so reads go through parse_instant and writes through utc_text.
// session_running_at works on a list already read and does not touch the database.
constexpr std::string_view kSessionsOfLive =
    "SELECT game_session_id, game_id, platform, started_at, ended_at FROM game_sessions "
    "WHERE live_id = ?1 ORDER BY started_at, game_session_id";
// An upsert without an end keeps the end already stored, while a new end replaces it. The update
// leaves sent and sent_ended alone, so repeating it does not make a sent mark look unsent.
constexpr std::string_view kUpsertMark =
    "INSERT INTO ingest_session_marks (game_session_id, live_id, game_id, platform, started_at, ended_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (game_session_id) DO UPDATE SET game_id = excluded.game_id, "
    "platform = excluded.platform, started_at = excluded.started_at, "
    "ended_at = COALESCE(excluded.ended_at, ingest_session_marks.ended_at)";

std::expected<GameSessionRow, Error> read_session(const db::Statement& row) {
  auto session_id = parse_uuid(row.column_text(0));
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  auto game_id = parse_uuid(row.column_text(1));
  if (!game_id) return std::unexpected(std::move(game_id.error()));
  auto started = parse_instant(row.column_text(3));
  if (!started) return std::unexpected(std::move(started.error()));
  GameSessionRow session{*session_id, *game_id, row.column_text(2), *started, std::nullopt};
  // NULL leaves ended_at_ms empty, which session_running_at takes as still running.
  if (const auto ended_text = row.column_optional_text(4)) {
    auto ended = parse_instant(*ended_text);
    if (!ended) return std::unexpected(std::move(ended.error()));
    session.ended_at_ms = *ended;
  }
  return session;
}

}  // namespace

// One row that cannot be read fails the whole call; no shortened list is returned.
std::expected<std::vector<GameSessionRow>, Error> GameSessionTable::sessions_of_live(db::Connection& connection,
                                                                                     const text::Uuid& live_id) {
  auto statement = detail::bound(connection, kSessionsOfLive, live_id.to_string());
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<GameSessionRow> sessions;
  for (;;) {
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return sessions;
    auto session = read_session(*statement);
    if (!session) return std::unexpected(std::move(session.error()));
    sessions.push_back(std::move(*session));
  }
}

// Both bounds are inclusive, so two sessions can match at a handover. With one from 1000 to 2000
// and the next from 2000 on, 1999 gives the first and 2000 gives the second, since the later start
// wins.
std::optional<GameSessionRow> session_running_at(const std::vector<GameSessionRow>& sessions, std::int64_t at_ms) {
  const GameSessionRow* running = nullptr;
  for (const GameSessionRow& session : sessions) {
    if (session.started_at_ms > at_ms || (session.ended_at_ms && *session.ended_at_ms < at_ms)) continue;
    // Equal starts are settled by the greater id, which makes the answer independent of the order
    // of the list.
    if (!running || std::tie(session.started_at_ms, session.game_session_id) >
                        std::tie(running->started_at_ms, running->game_session_id)) {
      running = &session;
    }
  }
  if (!running) return std::nullopt;
  // Answers a copy, as the pointer refers into the caller's vector.
  return *running;
}

std::expected<void, Error> upsert_session_mark(db::Connection& connection, const text::Uuid& live_id,
                                               const GameSessionRow& session) {
  // Stays empty for a running session, the case the COALESCE in kUpsertMark is there for.
  std::optional<std::string> ended;
  if (session.ended_at_ms) ended = utc_text(*session.ended_at_ms);
  auto done = detail::execute(connection, kUpsertMark, session.game_session_id.to_string(), live_id.to_string(),
                              session.game_id.to_string(), session.platform, utc_text(session.started_at_ms), ended);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

}  // namespace qv::ingest_store
