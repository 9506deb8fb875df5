// qv/ingest_store/recording.cpp - the kept rows: read at first use, written back by `flush`.
#include "qv/ingest_store/recording.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Holds the changing values of each live in memory, so that a burst of events doesn't cost a read
// and an update per event. Sequence numbers and minutes are loaded on first use, changed in place
// by the callers and flagged; flush then writes the flagged values back. Until that flush the
// database lags behind: another Recording would read the old next_seq and hand out the same
// numbers again. Seals and other direct queries likewise see only what has been flushed.
constexpr std::string_view kReadNextSeq = "SELECT next_seq FROM ingest_lives WHERE live_id = ?1";
// A NULL parameter leaves its column alone. The COALESCE to an empty text is needed because MAX
// with two arguments gives NULL in SQLite as soon as one of them is NULL, which would lose the
// first event time.
constexpr std::string_view kWriteHeader =
    "UPDATE ingest_lives SET next_seq = COALESCE(?2, next_seq), last_event_at = CASE WHEN ?3 IS NULL "
    "THEN last_event_at ELSE MAX(COALESCE(last_event_at, ''), ?3) END WHERE live_id = ?1";
constexpr std::string_view kEnsureMinute =
    "INSERT INTO ingest_minutes (live_id, minute_ts) VALUES (?1, ?2) ON CONFLICT DO NOTHING";
constexpr std::string_view kReadMinute =
    "SELECT viewers, likes, joins, comments, gifts, diamonds, open_streaks, batch_id IS NOT NULL "
    "FROM ingest_minutes WHERE live_id = ?1 AND minute_ts = ?2";
// The batch_id test protects a minute that was sealed after it had been read into memory: the
// update then matches no row, and the stored counts stay equal to those in the batch.
constexpr std::string_view kWriteMinute =
    "UPDATE ingest_minutes SET viewers = ?3, likes = ?4, joins = ?5, comments = ?6, gifts = ?7, diamonds = ?8, "
    "open_streaks = ?9 WHERE live_id = ?1 AND minute_ts = ?2 AND batch_id IS NULL";
constexpr std::string_view kWriteStreak =
    "UPDATE ingest_rows SET gift_count = ?2, last_frame_at_ms = ?3, streak_open = ?4 WHERE row_id = ?1";

}  // namespace

// Creates an empty state for an unseen live without checking that the live exists; take_seq does
// that check when it reads the row.
Recording::LiveState& Recording::live(std::string_view live_id) {
  if (auto found = lives_.find(live_id); found != lives_.end()) return found->second;
  return lives_.emplace(std::string(live_id), LiveState{}).first->second;
}

std::expected<std::uint64_t, Error> Recording::take_seq(std::string_view live_id) {
  LiveState& state = live(live_id);
  if (!state.next_seq) {
    auto statement = detail::bound(connection_, kReadNextSeq, live_id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(Error{Code::NoRow, "ingest_lives " + std::string(live_id)});
    state.next_seq = statement->column_int64(0);
  }
  const std::int64_t seq = *state.next_seq;
  // At the int64 maximum the counter stays put, since incrementing it further would be signed
  // overflow.
  if (seq < std::numeric_limits<std::int64_t>::max()) ++*state.next_seq;
  state.seq_taken = true;
  // Clamps a negative stored value to 0 so that the cast can't turn it into a huge number.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(seq, 0));
}

// Compares texts, so it depends on time texts that sort in time order. An event that arrives late,
// or repeats the latest time, changes nothing and causes no write.
void Recording::note_event_time(std::string_view live_id, std::string_view event_text) {
  LiveState& state = live(live_id);
  if (event_text <= state.last_event_at) return;
  state.last_event_at.assign(event_text);
  state.header_changed = true;
}

// The pointer leads into the kept state, so callers edit the counts directly and must set changed,
// or flush will pass over them.
std::expected<MinuteCounts*, Error> Recording::minute(std::string_view live_id, std::string_view minute_ts) {
  LiveState& state = live(live_id);
  if (auto found = state.minutes.find(minute_ts); found != state.minutes.end()) return &found->second;
  // Creates the row if it is missing, so that the read below finds one and the later flush, a
  // plain update, has something to match.
  if (auto ensured = detail::execute(connection_, kEnsureMinute, live_id, minute_ts); !ensured) {
    return std::unexpected(std::move(ensured.error()));
  }
  auto statement = detail::bound(connection_, kReadMinute, live_id, minute_ts);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = detail::step(*statement);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(Error{Code::NoRow, "ingest_minutes " + std::string(minute_ts)});
  MinuteCounts counts;
  counts.viewers = statement->column_optional_int64(0);
  for (std::size_t column = 0; column < counts.counters.size(); ++column) {
    // Column 0 is viewers, so likes lands in counters[0] and open_streaks in counters[5]. The
    // select list, this loop and the write in flush_live must keep the same order.
    counts.counters[column] = statement->column_int64(static_cast<int>(column) + 1);
  }
  counts.sealed = statement->column_int64(7) != 0;
  return &state.minutes.emplace(std::string(minute_ts), counts).first->second;
}

// The outer optional says whether the slot has been filled, the inner one whether a streak is
// open; a new slot starts with the outer one empty. No query is made here. The reference points
// into a vector, so a call that adds another slot for the same viewer can invalidate it.
std::optional<std::optional<StreakRow>>& Recording::streak(std::string_view live_id, std::string_view viewer_id,
                                                           std::string_view gift_id, std::string_view streak_id) {
  LiveState& state = live(live_id);
  auto viewer = state.viewers.find(viewer_id);
  if (viewer == state.viewers.end()) viewer = state.viewers.emplace(std::string(viewer_id), ViewerState{}).first;
  std::vector<StreakSlot>& slots = viewer->second.streaks;
  const auto slot = std::ranges::find_if(
      slots, [&](const StreakSlot& s) { return s.gift_id == gift_id && s.streak_id == streak_id; });
  if (slot != slots.end()) return slot->row;
  return slots.emplace_back(StreakSlot{std::string(gift_id), std::string(streak_id), std::nullopt}).row;
}

// Moves the open row to the list that flush writes with streak_open off, and leaves the slot
// filled but without a streak. The row is queued even when its count hasn't changed, because the
// flag still has to be stored.
void Recording::close_streak(std::string_view live_id, std::optional<std::optional<StreakRow>>& slot) {
  if (slot && *slot) live(live_id).closed_streaks.push_back(std::move(**slot));
  slot.emplace(std::nullopt);
}

// Remembers the values before they are written, so a caller that gets true must write them: asking
// again with the same values gives false.
bool Recording::viewer_changes(std::string_view live_id, std::string_view viewer_id, const ViewerValues& values) {
  LiveState& state = live(live_id);
  auto viewer = state.viewers.find(viewer_id);
  if (viewer == state.viewers.end()) viewer = state.viewers.emplace(std::string(viewer_id), ViewerState{}).first;
  if (viewer->second.written == values) return false;
  viewer->second.written = values;
  return true;
}

// The source is asked once per live; later calls return the kept list. A failed read keeps
// nothing, so the next call tries again.
std::expected<const std::vector<GameSessionRow>*, Error> Recording::sessions(GameSessionSource& source,
                                                                              const text::Uuid& live_id,
                                                                              std::string_view live_text) {
  LiveState& state = live(live_text);
  if (!state.sessions) {
    auto read = source.sessions_of_live(connection_, live_id);
    if (!read) return std::unexpected(std::move(read.error()));
    state.sessions = std::move(*read);
  }
  return &*state.sessions;
}

// Like viewer_changes, this takes the new state as written. A session has one entry, replaced when
// any compared field differs.
bool Recording::mark_changes(std::string_view live_id, const GameSessionRow& session) {
  std::vector<GameSessionRow>& marks = live(live_id).marks;
  const auto mark = std::ranges::find(marks, session.game_session_id, &GameSessionRow::game_session_id);
  if (mark != marks.end() && *mark == session) return false;
  if (mark != marks.end()) {
    *mark = session;
  } else {
    marks.push_back(session);
  }
  return true;
}

std::expected<void, Error> Recording::flush_live(std::string_view live_id, LiveState& state) {
  for (auto& [minute_ts, counts] : state.minutes) {
    if (!counts.changed || counts.sealed) continue;
    const auto& c = counts.counters;
    if (auto done = detail::execute(connection_, kWriteMinute, live_id, minute_ts, counts.viewers, c[0], c[1], c[2],
                                    c[3], c[4], c[5]);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
    // Each flag is cleared only after its own write succeeded, so a repeated flush after a failure
    // resumes with what is left.
    counts.changed = false;
  }
  const auto write_streak = [&](const StreakRow& row, bool open) -> std::expected<void, Error> {
    auto done = detail::execute(connection_, kWriteStreak, row.row_id, row.count, row.last_frame_at_ms, open);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  };
  for (auto& [viewer_id, viewer] : state.viewers) {
    for (StreakSlot& slot : viewer.streaks) {
      // Skips slots that were never filled, those without an open streak and those unchanged since
      // the last flush.
      if (!slot.row || !*slot.row || !(*slot.row)->changed) continue;
      if (auto done = write_streak(**slot.row, true); !done) return done;
      (*slot.row)->changed = false;
    }
  }
  for (const StreakRow& row : state.closed_streaks) {
    if (auto done = write_streak(row, false); !done) return done;
  }
  // Cleared after the whole list is written; if one write fails, the next flush repeats the
  // earlier ones with the same values.
  state.closed_streaks.clear();
  if (!state.seq_taken && !state.header_changed) return {};
  // Sends a value only for the part that changed: a new event time without a taken number passes
  // NULL for next_seq and keeps the stored one.
  const std::optional<std::int64_t> next_seq = state.seq_taken ? state.next_seq : std::nullopt;
  const std::optional<std::string_view> last_event =
      state.header_changed ? std::optional<std::string_view>(state.last_event_at) : std::nullopt;
  if (auto done = detail::execute(connection_, kWriteHeader, live_id, next_seq, last_event); !done) {
    return std::unexpected(std::move(done.error()));
  }
  state.seq_taken = false;
  state.header_changed = false;
  return {};
}

std::expected<void, Error> Recording::flush() {
  for (auto& [live_id, state] : lives_) {
    if (auto done = flush_live(live_id, state); !done) return done;
  }
  return {};
}

}  // namespace qv::ingest_store
