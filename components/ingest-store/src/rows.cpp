// qv/ingest_store/rows.cpp - the comment and interaction inserts.
#include "qv/ingest_store/rows.hpp"

#include "qv/ingest_core/normalize.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/minutes.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Stores comments and interactions as rows of ingest_rows. Both take their sequence number and
// game session from next_row_context and are inserted at once, while the counter change for a
// comment stays in the Recording until its flush. Interactions change no minute counter here.
constexpr std::string_view kInsertComment =
    "INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, game_id, game_session_id, comment_text) "
    "VALUES (?1, ?2, 'comment', ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertInteraction =
    "INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, game_id, game_session_id, interaction_type, "
    "sub_months) VALUES (?1, ?2, 'interaction', ?3, ?4, ?5, ?6, ?7, ?8)";

}  // namespace

std::string_view as_str(InteractionType type) noexcept {
  switch (type) {
    case InteractionType::Follow:
      return "follow";
    case InteractionType::Share:
      return "share";
    case InteractionType::Subscribe:
      return "subscribe";
  }
  // Reached only by a value outside the enumerators, which a cast can produce; it gives the
  // function a result on that path too.
  return "follow";
}

// An empty result tells the caller that the event kind isn't stored as an interaction.
std::optional<InteractionType> interaction_of(tiktok_decoder::EventKind kind) noexcept {
  switch (kind) {
    case tiktok_decoder::EventKind::Follow:
      return InteractionType::Follow;
    case tiktok_decoder::EventKind::Share:
      return InteractionType::Share;
    case tiktok_decoder::EventKind::Subscribe:
      return InteractionType::Subscribe;
    default:
      return std::nullopt;
  }
}

// Returns true when a row was stored, false when the text had nothing to keep.
std::expected<bool, Error> record_comment(Recording& recording, const LiveKey& live, GameSessionSource& sessions,
                                          std::string_view viewer_id, std::int64_t event_ms, std::string_view text) {
  const std::string_view kept = ingest_core::stored_comment(text);
  // Tested before the context is drawn, so a dropped comment uses up no sequence number and isn't
  // counted in its minute.
  if (kept.empty()) return false;
  auto context = next_row_context(recording, live, sessions, event_ms);
  if (!context) return std::unexpected(std::move(context.error()));
  auto done = detail::execute(recording.connection(), kInsertComment, live.text, context->seq, utc_text(event_ms),
                              viewer_id, context->game_id, context->game_session_id, kept);
  if (!done) return std::unexpected(std::move(done.error()));
  // Counts after the insert, so a failed insert leaves the counter alone. If the minute is already
  // sealed, the row is stored but the count is dropped.
  if (auto counted = bump_minute(recording, live.text, minute_text(event_ms), MinuteColumn::Comments, 1); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  return true;
}

std::expected<void, Error> record_interaction(Recording& recording, const LiveKey& live,
                                              GameSessionSource& sessions, std::string_view viewer_id,
                                              std::int64_t event_ms, InteractionType type,
                                              std::optional<std::uint32_t> months) {
  std::optional<std::uint32_t> sub_months;
  // A subscription has at least one month: missing, 0 and 1 all give 1, and 6 stays 6. For a
  // follow or share the column stays NULL, whatever months holds.
  if (type == InteractionType::Subscribe) sub_months = months && *months > 1 ? *months : 1;
  auto context = next_row_context(recording, live, sessions, event_ms);
  if (!context) return std::unexpected(std::move(context.error()));
  auto done = detail::execute(recording.connection(), kInsertInteraction, live.text, context->seq, utc_text(event_ms),
                              viewer_id, context->game_id, context->game_session_id, as_str(type), sub_months);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

}  // namespace qv::ingest_store
