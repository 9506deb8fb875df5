// qv/ingest_store/minutes.hpp - the per-minute counters of a live.
//
// One row per live and minute start. A counter never goes below 0, and a minute already sealed
// into a batch keeps its values: a change that arrives after its seal is dropped. `open_streaks`
// counts the gift rows that start in the minute and may still grow; such a minute is not sealed.
//
// Lives on: the writer connection's thread (stateless; the rows are kept by the `Recording`).
// Errors: qv::ingest_store::Error: Storage; InvalidInstant for a time that does not parse.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/recording.hpp"

namespace qv::ingest_store {

// Values are only ever appended.
enum class MinuteColumn : std::uint8_t { Likes, Joins, Comments, Gifts, Diamonds, OpenStreaks };

// Adds `delta` (which may be negative) to one counter of an unsealed minute, never below 0.
[[nodiscard]] std::expected<void, Error> bump_minute(Recording& recording, std::string_view live_id,
                                                     std::string_view minute_ts, MinuteColumn column,
                                                     std::int64_t delta);

// Raises the minute's highest viewer count to `viewers`.
[[nodiscard]] std::expected<void, Error> set_minute_viewers(Recording& recording, std::string_view live_id,
                                                            std::string_view minute_ts, std::int64_t viewers);

// In the minute of `time_text`: `delta` more gifts and `delta` x `diamonds_unit` more diamonds
// (the product saturating at the signed 64-bit maximum).
[[nodiscard]] std::expected<void, Error> count_gift_minute(Recording& recording, std::string_view live_id,
                                                           std::string_view time_text, std::int64_t delta,
                                                           std::int64_t diamonds_unit);

}  // namespace qv::ingest_store
