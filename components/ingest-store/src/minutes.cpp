// qv/ingest_store/minutes.cpp - the counters of a minute, changed in its kept row.
#include "qv/ingest_store/minutes.hpp"

#include <algorithm>
#include <limits>

#include "qv/ingest_store/conversions.hpp"

namespace qv::ingest_store {
namespace {

// Changes the per-minute counters held by a Recording; nothing is written to the database from
// here beyond what Recording::minute does on first use, and a later flush stores what is marked as
// changed. Arithmetic stops at the limits of int64 instead of wrapping. Counts that arrive for a
// sealed minute are dropped without an error, because its batch has already been written.
std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return product;
}

std::int64_t saturating_sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return sum;
}

}  // namespace

std::expected<void, Error> bump_minute(Recording& recording, std::string_view live_id, std::string_view minute_ts,
                                       MinuteColumn column, std::int64_t delta) {
  auto counts = recording.minute(live_id, minute_ts);
  if (!counts) return std::unexpected(std::move(counts.error()));
  MinuteCounts& minute = **counts;
  if (minute.sealed) return {};
  std::int64_t& value = minute.counters[static_cast<std::size_t>(column)];
  // Negative deltas correct earlier counts, but a counter stops at zero: 3 with a delta of -5
  // gives 0.
  value = std::max<std::int64_t>(saturating_sum(value, delta), 0);
  minute.changed = true;
  return {};
}

std::expected<void, Error> set_minute_viewers(Recording& recording, std::string_view live_id,
                                              std::string_view minute_ts, std::int64_t viewers) {
  auto counts = recording.minute(live_id, minute_ts);
  if (!counts) return std::unexpected(std::move(counts.error()));
  MinuteCounts& minute = **counts;
  if (minute.sealed) return {};
  // Keeps the peak of the minute: reports of 40, 55 and 50 leave 55.
  minute.viewers = std::max(minute.viewers.value_or(0), viewers);
  minute.changed = true;
  return {};
}

std::expected<void, Error> count_gift_minute(Recording& recording, std::string_view live_id,
                                             std::string_view time_text, std::int64_t delta,
                                             std::int64_t diamonds_unit) {
  auto minute = minute_of(time_text);
  if (!minute) return std::unexpected(std::move(minute.error()));
  if (auto gifts = bump_minute(recording, live_id, *minute, MinuteColumn::Gifts, delta); !gifts) return gifts;
  // Diamonds move with the gifts, in either direction: a delta of -2 at 5 diamonds each takes off
  // 10. The minute is already in memory after the first bump.
  return bump_minute(recording, live_id, *minute, MinuteColumn::Diamonds, saturating_product(delta, diamonds_unit));
}

}  // namespace qv::ingest_store
