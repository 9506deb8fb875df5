// qv/ingest_store/seal_selection.cpp - the row, minute and mark selections of a seal.
#include "seal_selection.hpp"

#include <algorithm>
#include <limits>

#include "qv/ingest_store/conversions.hpp"
#include "sql.hpp"

namespace qv::ingest_store::detail {
namespace {

// Reads what a seal takes from a live's tables and appends it to the sections of a batch document,
// without writing to the tables. select_rows has to run before select_marks, because it answers
// the session ids its rows name and these can bring back a mark that was already sent. Numbers
// outside the document's bounds are capped, while an id or instant that does not parse ends the
// selection with an error. On an error the document may already hold some entries, so it is not
// fit for use.
constexpr std::int64_t kMaxSeq = 9'007'199'254'740'991;  // 2^53 - 1
constexpr std::int64_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

// A streak's row can still grow while streak_open is 1, so it waits for a later seal. The reads
// below go by column position, counted from 0 in this list: a new column belongs at the end, or
// the numbers must move with it.
constexpr std::string_view kSelectRows =
    "SELECT seq, kind, ts, viewer_id, game_id, game_session_id, gift_id, gift_name, gift_count, diamonds_unit, "
    "streak_id, comment_text, gift_image_url, interaction_type, sub_months FROM ingest_rows "
    "WHERE live_id = ?1 AND batch_id IS NULL AND streak_open = 0 ORDER BY seq";
// A streak's units count in the minute of its first frame, even when they arrive later, so a
// minute with open streaks is not final yet. The cutoff is compared as text, which matches time
// order as long as both sides share one fixed format.
constexpr std::string_view kSelectMinutes =
    "SELECT minute_ts, viewers, likes, joins, comments, gifts, diamonds FROM ingest_minutes "
    "WHERE live_id = ?1 AND batch_id IS NULL AND open_streaks = 0 AND minute_ts <= ?2 ORDER BY minute_ts";
// Takes all marks of the live, sent or not; which of them go out also depends on the selected rows
// and the live's end, and is decided in select_marks.
constexpr std::string_view kSelectMarks =
    "SELECT game_session_id, game_id, platform, started_at, ended_at, sent, sent_ended FROM ingest_session_marks "
    "WHERE live_id = ?1 ORDER BY started_at, game_session_id";

// NULL answers an empty optional, but stored text that does not parse is an error and is not
// passed off as a missing id.
std::expected<std::optional<text::Uuid>, Error> optional_uuid(const db::Statement& row, int column) {
  const std::optional<std::string> stored = row.column_optional_text(column);
  if (!stored) return std::optional<text::Uuid>{};
  auto parsed = parse_uuid(*stored);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::optional<text::Uuid>(*parsed);
}

// Both lows in use are 0 or 1 and the top is 2147483647, so the cast loses nothing. With low 1 a
// stored 0 becomes 1; a stored 5000000000 becomes 2147483647.
std::uint32_t capped_u32(const db::Statement& row, int column, std::int64_t low) {
  return static_cast<std::uint32_t>(capped(row.column_int64(column), low, kMaxI32));
}

}  // namespace

// Gathers viewers and sessions from rows of every kind; as these are sets, a viewer with fifty
// rows is listed once. A kind other than gift or comment goes to the interactions section.
std::expected<References, Error> select_rows(db::Connection& connection, std::string_view live_id,
                                             ingest_core::BatchDocument& document) {
  auto statement = bound(connection, kSelectRows, live_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  References references;
  for (;;) {
    auto row = step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return references;
    const db::Statement& r = *statement;
    const auto seq = static_cast<std::uint64_t>(capped(r.column_int64(0), 0, kMaxSeq));
    auto game_id = optional_uuid(r, 4);
    if (!game_id) return std::unexpected(std::move(game_id.error()));
    auto session_id = optional_uuid(r, 5);
    if (!session_id) return std::unexpected(std::move(session_id.error()));
    std::string viewer_id = r.column_text(3);
    // Copied into the set here, before the entry below takes the string by move.
    references.viewers.insert(viewer_id);
    // Keeps the stored text and not the parsed id, because select_marks looks sessions up by the
    // text of their mark; both tables must spell an id the same way.
    if (const auto stored_session = r.column_optional_text(5)) references.sessions.insert(*stored_session);

    const std::string kind = r.column_text(1);
    if (kind == "gift") {
      ingest_core::GiftEntry gift{seq,
                                  r.column_text(2),
                                  std::move(viewer_id),
                                  *game_id,
                                  *session_id,
                                  r.column_text(6),
                                  r.column_text(7),
                                  r.column_optional_text(12),
                                  capped_u32(r, 8, 1),
                                  capped_u32(r, 9, 0),
                                  0,
                                  r.column_optional_text(10)};
      // Replaces the 0 given in the initializer above. It multiplies the capped values, so the
      // total agrees with the count and unit in the entry, and it widens first: 100000 gifts of
      // 50000 make 5000000000, too much for 32 bits.
      gift.diamonds_total = std::uint64_t{gift.count} * gift.diamonds_unit;
      document.gifts.push_back(std::move(gift));
    } else if (kind == "comment") {
      document.comments.push_back(ingest_core::CommentEntry{seq, r.column_text(2), std::move(viewer_id), *game_id,
                                                            *session_id, r.column_text(11)});
    } else {
      std::optional<std::uint32_t> months;
      // NULL has to be tested apart: SQLite reads a NULL column as 0, which the low of 1 would
      // turn into one month.
      if (!r.column_is_null(14)) months = capped_u32(r, 14, 1);
      document.interactions.push_back(ingest_core::InteractionEntry{seq, r.column_text(2), std::move(viewer_id),
                                                                    *game_id, *session_id, r.column_text(13), months});
    }
  }
}

std::expected<void, Error> select_minutes(db::Connection& connection, std::string_view live_id, std::string_view cutoff,
                                          ingest_core::BatchDocument& document) {
  auto statement = bound(connection, kSelectMinutes, live_id, cutoff);
  if (!statement) return std::unexpected(std::move(statement.error()));
  for (;;) {
    auto row = step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
    const db::Statement& r = *statement;
    std::optional<std::uint32_t> viewers;
    // A minute without a viewer reading stays without one; a stored 0 goes out as 0.
    if (!r.column_is_null(1)) viewers = capped_u32(r, 1, 0);
    document.minutes.push_back(ingest_core::MinuteEntry{
        r.column_text(0), viewers, capped_u32(r, 2, 0), capped_u32(r, 3, 0), capped_u32(r, 4, 0), capped_u32(r, 5, 0),
        static_cast<std::uint64_t>(capped(r.column_int64(6), 0, kMaxSeq))});
  }
}

std::expected<void, Error> select_marks(db::Connection& connection, const LiveHeader& live,
                                        const References& references, std::optional<std::int64_t> live_end_ms,
                                        ingest_core::BatchDocument& document) {
  auto statement = bound(connection, kSelectMarks, live.key.text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  for (;;) {
    auto row = step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
    const db::Statement& r = *statement;
    const std::string session_text = r.column_text(0);
    const std::optional<std::string> ended_text = r.column_optional_text(4);
    const bool sent = r.column_int64(5) != 0;
    const bool sent_ended = r.column_int64(6) != 0;
    // A mark goes out if it was never sent, if it has ended and that end was not sent, if a row of
    // this batch names its session, or if the live's end closes it now. For example, a mark sent
    // while running and with no new rows is skipped in an ordinary seal, but goes out once
    // live_end_ms is given.
    const bool included = !sent || (ended_text && !sent_ended) || references.sessions.contains(session_text) ||
                          (live_end_ms && !sent_ended);
    // Skipped before any parsing, so a malformed mark that is not due does not fail the seal.
    if (!included) continue;

    auto session_id = parse_uuid(session_text);
    if (!session_id) return std::unexpected(std::move(session_id.error()));
    auto game_id = parse_uuid(r.column_text(1));
    if (!game_id) return std::unexpected(std::move(game_id.error()));
    auto started = parse_instant(r.column_text(3));
    if (!started) return std::unexpected(std::move(started.error()));
    // A session that was already running when the live began is reported from the live's start.
    const std::int64_t start_ms = std::max(*started, live.started_at_ms);
    // The session's own end, where stored, takes precedence over the live's. With neither, the
    // entry goes out without an end.
    std::optional<std::int64_t> end_ms = live_end_ms;
    if (ended_text) {
      auto ended = parse_instant(*ended_text);
      if (!ended) return std::unexpected(std::move(ended.error()));
      end_ms = *ended;
    }
    std::optional<std::string> end_text;
    // Keeps the end from falling before the raised start. With a live starting at 1000 ms and a
    // session from 400 to 700, the start becomes 1000 and the end is lifted to 1000 too, giving a
    // length of zero instead of a negative one.
    if (end_ms) end_text = utc_text(std::max(*end_ms, start_ms));
    document.game_sessions.push_back(
        ingest_core::GameSessionEntry{*session_id, *game_id, r.column_text(2), utc_text(start_ms), end_text});
  }
}

}  // namespace qv::ingest_store::detail
