// qv/roblox_uplink/outbox.hpp - the durable per-game queue: its two tables and the jobs over them.
//
// `roblox_outbox` holds one row per event and game, in delivery order (`seq`), unique per
// (game_id, event_id); rows are inserted and deleted, never updated. `roblox_outbox_state` holds
// one row per game: its session, state, shown attempt and last answered code. The tables are made
// by `create_outbox_schema` when the bridge starts, not by a migration, and are never read back
// at start-up. Each function here is the body of one job: it runs its statements on the writer's
// connection and reports the first failure as Sqlite (UnknownState for a bad stored state).
//
// Lives on: the writer thread, inside a job (stateless functions).
// Errors: qv::roblox_uplink::UplinkError (Sqlite, UnknownState).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "qv/roblox_uplink/error.hpp"
#include "qv/roblox_uplink/uplink_state.hpp"

namespace qv::db {
class Connection;
}

namespace qv::roblox_uplink {

// One event queued for one game, as inserted and as read back (`seq` is 0 before insertion).
struct OutboxRow {
  std::int64_t seq = 0;
  std::string game_id;
  std::string live_id;
  std::string event_id;
  std::string event_json;
  std::int64_t enqueued_at_ms = 0;

  friend bool operator==(const OutboxRow&, const OutboxRow&) = default;
};

// One game's saved state. The retry deadline lives only in memory: `next_attempt_at_ms` is 0.
struct StateRow {
  std::string game_id;
  std::string session_id;
  UplinkState state = UplinkState::Active;
  std::uint32_t attempt = 0;
  std::int64_t next_attempt_at_ms = 0;
  std::string last_code;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const StateRow&, const StateRow&) = default;
};

// The two tables and the (game_id, seq) index; harmless to run again.
[[nodiscard]] std::expected<void, UplinkError> create_outbox_schema(db::Connection& connection);

// Queues the rows in order; a (game_id, event_id) already queued is skipped.
[[nodiscard]] std::expected<void, UplinkError> insert_outbox_rows(db::Connection& connection,
                                                                  std::span<const OutboxRow> rows);
// Deletes the game's rows with these event ids; answers how many went.
[[nodiscard]] std::expected<std::int64_t, UplinkError> delete_outbox_events(db::Connection& connection,
                                                                            std::string_view game_id,
                                                                            std::span<const std::string> event_ids);
[[nodiscard]] std::expected<void, UplinkError> clear_game_outbox(db::Connection& connection, std::string_view game_id);
// Deletes every row whose live is not `keep_live_id`; "" empties the outbox.
[[nodiscard]] std::expected<void, UplinkError> clear_other_lives(db::Connection& connection,
                                                                 std::string_view keep_live_id);
[[nodiscard]] std::expected<void, UplinkError> upsert_state_rows(db::Connection& connection,
                                                                 std::span<const StateRow> rows);
// After a session ended: when the saved state names `session_id`, or `removed_from_memory` says
// the uplink held it, deletes the game's rows and then its state row; otherwise changes nothing.
[[nodiscard]] std::expected<void, UplinkError> drop_ended_session(db::Connection& connection,
                                                                  std::string_view game_id,
                                                                  std::string_view session_id,
                                                                  bool removed_from_memory);

}  // namespace qv::roblox_uplink
