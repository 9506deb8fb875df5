// qv/ingest_store/sessions.hpp - game sessions as the store sees them, and their marks.
//
// The control channel keeps the game sessions of each live in its `game_sessions` table; the store
// only reads it, through `GameSessionSource`. What the store writes is a mark per session seen
// during a live (`ingest_session_marks`), which survives when the control channel's rows are
// deleted and records whether the session, and its end, have gone out in a batch.
//
//   session_running_at(sessions, t): the session running at t (started at or before t, not ended
//   before t); of two running at once, the later start, then the greater session id.
//
// Lives on: the writer connection's thread (stateless; `GameSessionTable` holds nothing).
// Errors: qv::ingest_store::Error: Storage, InvalidId and InvalidInstant for stored values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

struct GameSessionRow {
  text::Uuid game_session_id;
  text::Uuid game_id;
  std::string platform;  // "web", "gta" or "roblox"
  std::int64_t started_at_ms = 0;
  std::optional<std::int64_t> ended_at_ms;  // none while it runs

  friend bool operator==(const GameSessionRow&, const GameSessionRow&) = default;
};

class GameSessionSource {
 public:
  virtual ~GameSessionSource() = default;

  // Every session of the live, by start, then session id.
  [[nodiscard]] virtual std::expected<std::vector<GameSessionRow>, Error> sessions_of_live(
      db::Connection& connection, const text::Uuid& live_id) = 0;
};

// Reads the control channel's `game_sessions` table.
class GameSessionTable final : public GameSessionSource {
 public:
  [[nodiscard]] std::expected<std::vector<GameSessionRow>, Error> sessions_of_live(db::Connection& connection,
                                                                                   const text::Uuid& live_id) override;
};

// The session of `sessions` running at `at_ms`, if any.
[[nodiscard]] std::optional<GameSessionRow> session_running_at(const std::vector<GameSessionRow>& sessions,
                                                               std::int64_t at_ms);

// Adds or refreshes the mark of `session` for the live. A known end is never erased; whether the
// session and its end were sent is left as it was.
[[nodiscard]] std::expected<void, Error> upsert_session_mark(db::Connection& connection, const text::Uuid& live_id,
                                                             const GameSessionRow& session);

}  // namespace qv::ingest_store
