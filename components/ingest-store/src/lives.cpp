// qv/ingest_store/lives.cpp - the statements on ingest_lives.
#include "qv/ingest_store/lives.hpp"

#include <algorithm>

#include "qv/ingest_store/conversions.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Opens, ends and lists lives in ingest_lives, where a NULL ended_at marks a live as still open. A
// row about to be stored for a live first goes through next_row_context, which draws its sequence
// number from the Recording and looks up the game session running at the event time. Ending a live
// is a read followed by a guarded update, so a second end changes nothing. A live stays on a seal
// list while final_sealed is 0, and ended_at decides which of the two lists it is on.
constexpr std::string_view kOpenLive =
    "INSERT OR IGNORE INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, started_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kOpenLiveStart =
    "SELECT started_at FROM ingest_lives WHERE live_id = ?1 AND ended_at IS NULL";
constexpr std::string_view kEndCandidates =
    "SELECT started_at, last_event_at FROM ingest_lives WHERE live_id = ?1 AND ended_at IS NULL";
constexpr std::string_view kEndLive =
    "UPDATE ingest_lives SET ended_at = ?2, end_reason = ?3 WHERE live_id = ?1 AND ended_at IS NULL";
constexpr std::string_view kLivesLeftOpen = "SELECT live_id, started_at FROM ingest_lives WHERE ended_at IS NULL";
constexpr std::string_view kOpenToSeal =
    "SELECT live_id FROM ingest_lives WHERE ended_at IS NULL AND final_sealed = 0 ORDER BY started_at";
constexpr std::string_view kEndedToSeal =
    "SELECT live_id FROM ingest_lives WHERE ended_at IS NOT NULL AND final_sealed = 0 ORDER BY started_at";

std::expected<std::vector<std::string>, Error> live_ids(db::Connection& connection, std::string_view sql) {
  auto statement = detail::bound(connection, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<std::string> ids;
  for (;;) {
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return ids;
    ids.push_back(statement->column_text(0));
  }
}

}  // namespace

// A row that conflicts with a stored one is ignored by the insert and still reported as success,
// so opening the same live twice keeps the first started_at.
std::expected<void, Error> open_live(db::Connection& connection, const NewLive& live) {
  auto done = detail::execute(connection, kOpenLive, live.live_id.to_string(), live.user_id, live.room_id,
                              live.unique_id, live.observer, utc_text(live.started_at_ms));
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// An unknown live and an ended live both give an empty optional; an error means that the query
// itself failed.
std::expected<std::optional<std::string>, Error> open_live_start(db::Connection& connection, const LiveKey& live) {
  auto statement = detail::bound(connection, kOpenLiveStart, live.text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = detail::step(*statement);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>(statement->column_text(0));
}

// The sequence number is taken before the sessions are read, so a failure further down leaves a
// number used up in the Recording rather than handed out twice.
std::expected<RowContext, Error> next_row_context(Recording& recording, const LiveKey& live,
                                                  GameSessionSource& sessions, std::int64_t event_ms) {
  RowContext context;
  auto seq = recording.take_seq(live.text);
  if (!seq) return std::unexpected(std::move(seq.error()));
  context.seq = *seq;
  auto sessions_of_live = recording.sessions(sessions, live.id, live.text);
  if (!sessions_of_live) return std::unexpected(std::move(sessions_of_live.error()));
  // With no session running at event_ms, both game fields of the context keep their defaults.
  if (const std::optional<GameSessionRow> session = session_running_at(**sessions_of_live, event_ms)) {
    // Compares the session with the mark last kept for it, so a run of events in one unchanged
    // session writes the mark once and not per event.
    if (recording.mark_changes(live.text, *session)) {
      if (auto marked = upsert_session_mark(recording.connection(), live.id, *session); !marked) {
        return std::unexpected(std::move(marked.error()));
      }
    }
    context.game_id = session->game_id.to_string();
    context.game_session_id = session->game_session_id.to_string();
  }
  return context;
}

// Works from last_event_at as stored, so an event time still held in a Recording counts here only
// after its flush.
std::expected<void, Error> end_live(db::Connection& connection, std::string_view reason, const LiveKey& live,
                                    std::int64_t requested_end_ms) {
  std::int64_t end_ms = requested_end_ms;
  {
    // The inner block destroys the reading statement before the update below runs on the same row.
    auto statement = detail::bound(connection, kEndCandidates, live.text);
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    // No open row means the live is unknown or has already ended; that is a success, and an
    // earlier end time and reason stay as they are.
    if (!*row) return {};
    auto started = parse_instant(statement->column_text(0));
    if (!started) return std::unexpected(std::move(started.error()));
    // Keeps the end from lying before the start or the last event. A request of 1000 for a live
    // started at 2000 with its last event at 2600 becomes 2000 here and 2600 below.
    end_ms = std::max(end_ms, *started);
    if (const auto last_text = statement->column_optional_text(1)) {
      auto last = parse_instant(*last_text);
      if (!last) return std::unexpected(std::move(last.error()));
      end_ms = std::max(end_ms, *last);
    }
  }
  auto done = detail::execute(connection, kEndLive, live.text, utc_text(end_ms), reason);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// The query sets no order, so callers can't rely on the sequence of the lives.
std::expected<std::vector<OpenLiveRow>, Error> lives_left_open(db::Connection& connection) {
  auto statement = detail::bound(connection, kLivesLeftOpen);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<OpenLiveRow> lives;
  for (;;) {
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return lives;
    lives.push_back(OpenLiveRow{statement->column_text(0), statement->column_text(1)});
  }
}

std::expected<std::vector<std::string>, Error> open_lives_to_seal(db::Connection& connection) {
  return live_ids(connection, kOpenToSeal);
}

std::expected<std::vector<std::string>, Error> ended_lives_to_seal(db::Connection& connection) {
  return live_ids(connection, kEndedToSeal);
}

}  // namespace qv::ingest_store
