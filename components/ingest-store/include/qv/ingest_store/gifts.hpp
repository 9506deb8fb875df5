// qv/ingest_store/gifts.hpp - gift rows and their streaks.
//
// A gift without a streak is one row. A streak is one row that grows while its frames arrive:
// each frame carries the streak's running total, and the row keeps the highest total seen. While
// it may still grow the row is open (never sealed) and counted in its minute's `open_streaks`; it
// closes with its ending frame, or when `close_streaks` closes it (idle for 30 s, or the live's
// final seal). Gifts and diamonds are counted in the minute of the streak's first frame.
//
// A frame that finds no open row of its streak is never dropped. When its new units (the event's
// `count`) are its whole total, the live service started the streak afresh (or again, after it
// ended it under the same id): a new open row as above. When they are fewer and a row of the
// streak exists, the streak went on after that row was closed (idle for 30 s at a seal): the new
// units go into a new row of the same streak, closed at once, so every gift and diamond is
// counted exactly once, and a frame with no new units records nothing. When no row of it exists,
// its earlier frames were never recorded and the new row takes the whole total.
//
// Lives on: the writer connection's thread (stateless; open streak rows are kept by the `Recording`).
// Errors: qv::ingest_store::Error: Storage, NoRow (unknown live), InvalidInstant, InvalidId.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/recording.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::ingest_store {

// Which open streaks `close_streaks` closes. Values are only ever appended.
enum class StreakScope : std::uint8_t {
  IdleSince,  // those whose last frame is at or before the bound (Unix milliseconds)
  All,        // every open streak of the live; the bound is not used
};

// Records one gift frame of `viewer_id` at `event_ms`; `now_ms` is when the row last changed. A
// gift id that is not 1 to 20 digits records nothing. `cloud_base` is the cloud API base address.
[[nodiscard]] std::expected<void, Error> record_gift(Recording& recording, const LiveKey& live,
                                                     GameSessionSource& sessions, std::string_view viewer_id,
                                                     const tiktok_decoder::LiveGift& gift, std::int64_t event_ms,
                                                     std::int64_t now_ms, std::string_view cloud_base);

// Closes the live's open streaks of `scope`; answers how many (saturating at 2^32 - 1).
[[nodiscard]] std::expected<std::uint32_t, Error> close_streaks(db::Connection& connection, std::string_view live_id,
                                                                StreakScope scope, std::int64_t bound_ms = 0);

}  // namespace qv::ingest_store
