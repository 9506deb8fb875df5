// qv/ingest_store/gifts.cpp - gift rows: new rows, streak merges, late frames and closing.
#include "qv/ingest_store/gifts.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/ingest_core/normalize.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/minutes.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Turns gift frames into rows of `ingest_rows` and keeps the minute totals in step. record_gift
// sorts each frame: a plain gift gets a closed row, a streak frame grows the streak's open row
// through merge_frame or starts a new one. The recording holds a slot per streak, shared by these
// paths, so the table is asked once for its open row. Each open row adds one to its minute's
// open-streak count, and closing it, by an end frame or by close_streaks, must take that one away,
// because a minute with an open streak is not sealed.
constexpr std::int64_t kMaxUnit = std::numeric_limits<std::int32_t>::max();

constexpr std::string_view kOpenStreakRow =
    "SELECT row_id, gift_count, ts FROM ingest_rows WHERE live_id = ?1 AND viewer_id = ?2 AND gift_id = ?3 "
    "AND streak_id = ?4 AND streak_open = 1 LIMIT 1";
// Has no test on streak_open, so closed rows of the streak match as well; that is what tells a
// continued streak from one never recorded.
constexpr std::string_view kStreakSeen =
    "SELECT 1 FROM ingest_rows WHERE live_id = ?1 AND kind = 'gift' AND viewer_id = ?2 AND gift_id = ?3 "
    "AND streak_id = ?4 LIMIT 1";
constexpr std::string_view kInsertGift =
    "INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, game_id, game_session_id, gift_id, gift_name, "
    "gift_image_url, gift_count, diamonds_unit, streak_id, streak_open, last_frame_at_ms) "
    "VALUES (?1, ?2, 'gift', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
// Named so that the planner walks the open streaks only, not every row of the live.
constexpr std::string_view kIdleStreaks =
    "SELECT row_id, ts FROM ingest_rows INDEXED BY ix_ingest_rows_streak WHERE live_id = ?1 AND streak_open = 1 "
    "AND last_frame_at_ms <= ?2";
constexpr std::string_view kAllStreaks =
    "SELECT row_id, ts FROM ingest_rows INDEXED BY ix_ingest_rows_streak WHERE live_id = ?1 AND streak_open = 1";
constexpr std::string_view kCloseStreak = "UPDATE ingest_rows SET streak_open = 0 WHERE row_id = ?1";

// `count` is what the row starts with: the streak's whole total for a fresh row, or just the new
// units for a row that follows a closed one.
struct NewGiftRow {
  std::int64_t count;
  std::int64_t unit;
  std::optional<std::string> streak_id;
  bool open;
};

using StreakSlot = std::optional<std::optional<StreakRow>>;

// The slot of the streak's open row, read from the table the first time the recording meets it.
std::expected<StreakSlot*, Error> open_streak_row(Recording& recording, const LiveKey& live,
                                                  std::string_view viewer_id, std::string_view gift_id,
                                                  std::string_view streak_id) {
  // The slot has two levels: outer empty means the table was not asked yet, inner empty means it
  // was asked and no row is open. Keeping the second case spares a query for the streak's later
  // frames.
  StreakSlot& slot = recording.streak(live.text, viewer_id, gift_id, streak_id);
  if (slot) return &slot;
  auto statement = detail::bound(recording.connection(), kOpenStreakRow, live.text, viewer_id, gift_id, streak_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = detail::step(*statement);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) {
    // Fills the outer level with an empty inner one. Assigning nullopt to the slot would instead
    // empty the outer level and lose the fact that the lookup was done.
    slot.emplace(std::nullopt);
  } else {
    // The frame time 0 is not the stored one; merge_frame sets the real time in the same step that
    // marks the row changed.
    slot.emplace(
        StreakRow{statement->column_int64(0), statement->column_int64(1), statement->column_text(2), 0, false});
  }
  return &slot;
}

std::expected<bool, Error> streak_seen(db::Connection& connection, const LiveKey& live, std::string_view viewer_id,
                                       std::string_view gift_id, std::string_view streak_id) {
  auto statement = detail::bound(connection, kStreakSeen, live.text, viewer_id, gift_id, streak_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return detail::step(*statement);
}

// Needs a slot with an open row in it. Frames carry a running total, so the row keeps the highest
// seen and only the growth is counted: with 5 stored, a total of 8 counts 3 more units, and a late
// frame with 6 then leaves 8 and counts nothing. Growth goes to the minute in which the row began,
// not that of the frame.
std::expected<void, Error> merge_frame(Recording& recording, const LiveKey& live, StreakSlot& slot,
                                       std::int64_t total, std::int64_t unit, bool open, std::int64_t now_ms) {
  StreakRow& stored = **slot;
  const std::int64_t before = stored.count;
  stored.count = std::max(before, total);
  stored.last_frame_at_ms = now_ms;
  stored.changed = true;
  if (stored.count > before) {
    if (auto counted = count_gift_minute(recording, live.text, stored.ts, stored.count - before, unit); !counted) {
      return counted;
    }
  }
  if (open) return {};
  // Worked out before close_streak is handed the slot, because `stored` refers to the row inside
  // it.
  auto minute = minute_of(stored.ts);
  if (!minute) return std::unexpected(std::move(minute.error()));
  recording.close_streak(live.text, slot);
  return bump_minute(recording, live.text, *minute, MinuteColumn::OpenStreaks, -1);
}

// Inserts the row; answers its id.
std::expected<std::int64_t, Error> insert_gift(Recording& recording, const LiveKey& live, GameSessionSource& sessions,
                                               std::string_view viewer_id, const tiktok_decoder::LiveGift& gift,
                                               const NewGiftRow& row, std::string_view ts, std::int64_t event_ms,
                                               std::int64_t now_ms, std::string_view cloud_base) {
  // Takes the live's next sequence number and the game session at the event's time, not at the
  // time of writing.
  auto context = next_row_context(recording, live, sessions, event_ms);
  if (!context) return std::unexpected(std::move(context.error()));
  db::Connection& connection = recording.connection();
  auto done =
      detail::execute(connection, kInsertGift, live.text, context->seq, ts, viewer_id, context->game_id,
                      context->game_session_id, gift.gift_id, ingest_core::stored_gift_name(gift.name, gift.gift_id),
                      ingest_core::stored_gift_image_url(gift.image_url, cloud_base, gift.gift_id), row.count, row.unit,
                      row.streak_id, row.open, now_ms);
  if (!done) return std::unexpected(std::move(done.error()));
  // Read straight after the insert, before another insert on this connection can replace the
  // value.
  const std::int64_t row_id = connection.last_insert_rowid();
  if (auto counted = count_gift_minute(recording, live.text, ts, row.count, row.unit); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  if (row.open) {
    // The minute of `event_ms` must equal that of `ts`, since closing finds the minute again from
    // the stored `ts`. Both callers build `ts` from `event_ms`, so the +1 and the later -1 meet in
    // one minute.
    if (auto bumped = bump_minute(recording, live.text, minute_text(event_ms), MinuteColumn::OpenStreaks, 1);
        !bumped) {
      return std::unexpected(std::move(bumped.error()));
    }
  }
  return row_id;
}

std::expected<void, Error> insert_plain(Recording& recording, const LiveKey& live, GameSessionSource& sessions,
                                        std::string_view viewer_id, const tiktok_decoder::LiveGift& gift,
                                        const NewGiftRow& row, std::int64_t event_ms, std::int64_t now_ms,
                                        std::string_view cloud_base) {
  auto inserted =
      insert_gift(recording, live, sessions, viewer_id, gift, row, utc_text(event_ms), event_ms, now_ms, cloud_base);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

// A new row of the streak; an open one becomes the streak's open row.
std::expected<void, Error> insert_streak(Recording& recording, const LiveKey& live, GameSessionSource& sessions,
                                         std::string_view viewer_id, const tiktok_decoder::LiveGift& gift,
                                         const NewGiftRow& row, StreakSlot& slot, std::int64_t event_ms,
                                         std::int64_t now_ms, std::string_view cloud_base) {
  std::string ts = utc_text(event_ms);
  auto inserted = insert_gift(recording, live, sessions, viewer_id, gift, row, ts, event_ms, now_ms, cloud_base);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  // The new row is already in the table, so it enters the slot as unchanged. A closed row leaves
  // the slot as it was, and the streak's next frame again finds no open row.
  if (row.open) slot.emplace(StreakRow{*inserted, row.count, std::move(ts), now_ms, false});
  return {};
}

}  // namespace

std::expected<void, Error> record_gift(Recording& recording, const LiveKey& live, GameSessionSource& sessions,
                                       std::string_view viewer_id, const tiktok_decoder::LiveGift& gift,
                                       std::int64_t event_ms, std::int64_t now_ms, std::string_view cloud_base) {
  // A gift without a numeric id is skipped and reported as success.
  if (!ingest_core::is_numeric_id(gift.gift_id)) return {};
  // Capped at 2,147,483,647 while still unsigned; casting first could turn a huge value negative
  // and slip past the cap.
  const std::int64_t unit = static_cast<std::int64_t>(std::min<std::uint64_t>(gift.diamonds_unit, kMaxUnit));
  if (!gift.streak) {
    // A plain gift that reports 0 units is stored as 1.
    const NewGiftRow row{std::max<std::int64_t>(gift.count, 1), unit, std::nullopt, false};
    return insert_plain(recording, live, sessions, viewer_id, gift, row, event_ms, now_ms, cloud_base);
  }
  const tiktok_decoder::LiveStreak& streak = *gift.streak;
  const std::int64_t total = std::max<std::int64_t>(streak.total, 1);
  const bool open = !streak.ended;

  auto stored = open_streak_row(recording, live, viewer_id, gift.gift_id, streak.streak_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  StreakSlot& slot = **stored;
  // The outer level is filled by open_streak_row, so this asks the inner one: is a row open?
  if (*slot) return merge_frame(recording, live, slot, total, unit, open, now_ms);

  // No open row. A frame whose new units are its whole total starts the streak, or starts it again
  // after the live service ended it: a new row that grows like any streak.
  const NewGiftRow fresh{total, unit, streak.streak_id, open};
  // Compares with the reported total, not the raised one: 3 new units of 3 start a row, while 2 of
  // 10 go on to the lookup below.
  if (gift.count >= streak.total) {
    return insert_streak(recording, live, sessions, viewer_id, gift, fresh, slot, event_ms, now_ms, cloud_base);
  }
  // Fewer new units than its total: the streak went on after its row was closed. Only when a row
  // of it exists (this lookup walks the live's rows, which only such rare frames pay for) do just
  // the new units go into a row of their own, closed at once; otherwise the earlier frames were
  // never recorded and the row takes the whole total.
  auto seen = streak_seen(recording.connection(), live, viewer_id, gift.gift_id, streak.streak_id);
  if (!seen) return std::unexpected(std::move(seen.error()));
  if (!*seen) {
    return insert_streak(recording, live, sessions, viewer_id, gift, fresh, slot, event_ms, now_ms, cloud_base);
  }
  // Nothing new to store, as when a frame only repeats the total or ends a streak whose row is
  // closed. With 2 new units of 10 after a row closed at 8, the row below holds 2 and the two add
  // up to 10.
  if (gift.count == 0) return {};
  const NewGiftRow rest{gift.count, unit, streak.streak_id, false};
  return insert_streak(recording, live, sessions, viewer_id, gift, rest, slot, event_ms, now_ms, cloud_base);
}

// Works on the table, so counts and frame times held only in a recording's slots play no part.
// `bound_ms` matters for IdleSince alone: a streak whose last frame is exactly at the bound is
// closed too.
std::expected<std::uint32_t, Error> close_streaks(db::Connection& connection, std::string_view live_id,
                                                  StreakScope scope, std::int64_t bound_ms) {
  // The rows are gathered first and the statement ends with its block, because the loop below
  // changes `streak_open`, the very column the query selects by.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  {
    auto statement = scope == StreakScope::IdleSince ? detail::bound(connection, kIdleStreaks, live_id, bound_ms)
                                                     : detail::bound(connection, kAllStreaks, live_id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    for (;;) {
      auto row = detail::step(*statement);
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) break;
      rows.emplace_back(statement->column_int64(0), statement->column_text(1));
    }
  }
  // Gathers the minute changes of all closed rows; they need the flush at the end, without which
  // the minutes would still count these streaks as open.
  Recording minutes(connection);
  for (const auto& [row_id, ts] : rows) {
    auto done = detail::execute(connection, kCloseStreak, row_id);
    if (!done) return std::unexpected(std::move(done.error()));
    auto minute = minute_of(ts);
    if (!minute) return std::unexpected(std::move(minute.error()));
    if (auto bumped = bump_minute(minutes, live_id, *minute, MinuteColumn::OpenStreaks, -1); !bumped) {
      return std::unexpected(std::move(bumped.error()));
    }
  }
  if (auto flushed = minutes.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
  return detail::saturated_u32(rows.size());
}

}  // namespace qv::ingest_store
