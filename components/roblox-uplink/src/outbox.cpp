// roblox_uplink/src/outbox.cpp - the outbox tables and the statements of each outbox job.
#include "qv/roblox_uplink/outbox.hpp"

#include <utility>

#include "qv/db/connection.hpp"
#include "sqlite_error.hpp"

namespace qv::roblox_uplink {
namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS roblox_outbox (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  game_id TEXT NOT NULL,
  live_id TEXT NOT NULL,
  event_id TEXT NOT NULL,
  event_json TEXT NOT NULL,
  enqueued_at_ms INTEGER NOT NULL,
  UNIQUE (game_id, event_id)
);
CREATE INDEX IF NOT EXISTS ix_roblox_outbox_game_seq ON roblox_outbox (game_id, seq);
CREATE TABLE IF NOT EXISTS roblox_outbox_state (
  game_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('active','paused_inactive','paused_forbidden')),
  attempt INTEGER NOT NULL DEFAULT 0,
  next_attempt_at_ms INTEGER NOT NULL DEFAULT 0,
  last_code TEXT NOT NULL DEFAULT '',
  updated_at_ms INTEGER NOT NULL
);
)sql";

constexpr std::string_view kInsertRow =
    "INSERT OR IGNORE INTO roblox_outbox (game_id, live_id, event_id, event_json, enqueued_at_ms) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kDeleteEvent = "DELETE FROM roblox_outbox WHERE game_id = ?1 AND event_id = ?2";
constexpr std::string_view kClearGame = "DELETE FROM roblox_outbox WHERE game_id = ?1";
constexpr std::string_view kClearOtherLives = "DELETE FROM roblox_outbox WHERE live_id <> ?1";
constexpr std::string_view kUpsertState =
    "INSERT INTO roblox_outbox_state (game_id, session_id, state, attempt, next_attempt_at_ms, last_code, "
    "updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (game_id) DO UPDATE SET "
    "session_id = excluded.session_id, state = excluded.state, attempt = excluded.attempt, "
    "next_attempt_at_ms = excluded.next_attempt_at_ms, last_code = excluded.last_code, "
    "updated_at_ms = excluded.updated_at_ms";
constexpr std::string_view kReadState =
    "SELECT game_id, session_id, state, attempt, next_attempt_at_ms, last_code, updated_at_ms "
    "FROM roblox_outbox_state WHERE game_id = ?1";
constexpr std::string_view kDeleteState = "DELETE FROM roblox_outbox_state WHERE game_id = ?1";

// The saved session of the game, none without a state row; a bad stored state is refused.
std::expected<std::optional<std::string>, UplinkError> saved_session(db::Connection& connection,
                                                                    std::string_view game_id) {
  auto statement = connection.prepare(kReadState);
  if (!statement) return std::unexpected(sqlite_error(statement.error()));
  if (auto bound = statement->bind_all(game_id); !bound) return std::unexpected(sqlite_error(bound.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(sqlite_error(row.error()));
  if (!*row) return std::optional<std::string>();
  auto state = parse_uplink_state(statement->column_text(2));
  if (!state) return std::unexpected(std::move(state.error()));
  return std::optional<std::string>(statement->column_text(1));
}

}  // namespace

std::expected<void, UplinkError> create_outbox_schema(db::Connection& connection) {
  if (auto made = connection.execute_script(kSchema); !made) return std::unexpected(sqlite_error(made.error()));
  return {};
}

std::expected<void, UplinkError> insert_outbox_rows(db::Connection& connection, std::span<const OutboxRow> rows) {
  for (const OutboxRow& row : rows) {
    auto inserted =
        connection.execute(kInsertRow, row.game_id, row.live_id, row.event_id, row.event_json, row.enqueued_at_ms);
    if (!inserted) return std::unexpected(sqlite_error(inserted.error()));
  }
  return {};
}

std::expected<std::int64_t, UplinkError> delete_outbox_events(db::Connection& connection, std::string_view game_id,
                                                              std::span<const std::string> event_ids) {
  std::int64_t deleted = 0;
  for (const std::string& event_id : event_ids) {
    auto changed = connection.execute(kDeleteEvent, game_id, event_id);
    if (!changed) return std::unexpected(sqlite_error(changed.error()));
    deleted += *changed;
  }
  return deleted;
}

std::expected<void, UplinkError> clear_game_outbox(db::Connection& connection, std::string_view game_id) {
  if (auto cleared = connection.execute(kClearGame, game_id); !cleared) {
    return std::unexpected(sqlite_error(cleared.error()));
  }
  return {};
}

std::expected<void, UplinkError> clear_other_lives(db::Connection& connection, std::string_view keep_live_id) {
  if (auto cleared = connection.execute(kClearOtherLives, keep_live_id); !cleared) {
    return std::unexpected(sqlite_error(cleared.error()));
  }
  return {};
}

std::expected<void, UplinkError> upsert_state_rows(db::Connection& connection, std::span<const StateRow> rows) {
  for (const StateRow& row : rows) {
    auto saved = connection.execute(kUpsertState, row.game_id, row.session_id, state_name(row.state), row.attempt,
                                    row.next_attempt_at_ms, row.last_code, row.updated_at_ms);
    if (!saved) return std::unexpected(sqlite_error(saved.error()));
  }
  return {};
}

std::expected<void, UplinkError> drop_ended_session(db::Connection& connection, std::string_view game_id,
                                                    std::string_view session_id, bool removed_from_memory) {
  auto saved = saved_session(connection, game_id);
  if (!saved) return std::unexpected(std::move(saved.error()));
  const bool named = saved->has_value() && **saved == session_id;
  if (!named && !removed_from_memory) return {};
  if (auto cleared = clear_game_outbox(connection, game_id); !cleared) return cleared;
  if (auto deleted = connection.execute(kDeleteState, game_id); !deleted) {
    return std::unexpected(sqlite_error(deleted.error()));
  }
  return {};
}

}  // namespace qv::roblox_uplink
