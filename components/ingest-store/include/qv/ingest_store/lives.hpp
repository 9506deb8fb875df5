// qv/ingest_store/lives.hpp - the live header: opening, event times, row numbers, the end.
//
// A live's rows are numbered 1, 2, 3 ... in the order they are created, over every kind, from the
// `next_seq` of its header; a number is never reused. Its end is set once and never moves back:
// it is the latest of the end asked for, the live's start and its latest event.
//
// Every operation runs inside the caller's transaction on the writer connection; the row numbers and
// the latest event time are kept by the `Recording` until it is flushed.
//
// Lives on: the writer connection's thread (stateless).
// Errors: qv::ingest_store::Error: Storage, NoRow (`next_row_context` of an unknown live),
// InvalidInstant and InvalidId for stored values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/recording.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

// A live's id as UUID and as stored text.
struct LiveKey {
  text::Uuid id;
  std::string text;

  explicit LiveKey(const text::Uuid& live_id) : id(live_id), text(live_id.to_string()) {}
};

// What a new row takes from its live: its number and the game session running at its time.
struct RowContext {
  std::uint64_t seq = 0;
  std::optional<std::string> game_id;
  std::optional<std::string> game_session_id;
};

struct NewLive {
  text::Uuid live_id;
  std::string user_id;  // batches are uploaded on this user's behalf
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  std::int64_t started_at_ms = 0;
};

struct OpenLiveRow {
  std::string live_id;
  std::string started_at;
};

// Adds the live's header; a live already present is left untouched.
[[nodiscard]] std::expected<void, Error> open_live(db::Connection& connection, const NewLive& live);

// The stored start of the live while it is open; none when it is unknown or has ended.
[[nodiscard]] std::expected<std::optional<std::string>, Error> open_live_start(db::Connection& connection,
                                                                               const LiveKey& live);

// Takes the live's next row number and looks up the game session running at `event_ms`, whose
// mark is added or refreshed.
[[nodiscard]] std::expected<RowContext, Error> next_row_context(Recording& recording, const LiveKey& live,
                                                                GameSessionSource& sessions, std::int64_t event_ms);

// Ends an open live with `reason` (an end reason's name); an unknown or ended live is left as it is.
[[nodiscard]] std::expected<void, Error> end_live(db::Connection& connection, std::string_view reason,
                                                  const LiveKey& live, std::int64_t requested_end_ms);

// Lives without an end (in no particular order).
[[nodiscard]] std::expected<std::vector<OpenLiveRow>, Error> lives_left_open(db::Connection& connection);
// Open lives whose final batch is not sealed, by start.
[[nodiscard]] std::expected<std::vector<std::string>, Error> open_lives_to_seal(db::Connection& connection);
// Ended lives whose final batch is not sealed, by start.
[[nodiscard]] std::expected<std::vector<std::string>, Error> ended_lives_to_seal(db::Connection& connection);

}  // namespace qv::ingest_store
