// qv/ingest_store/seal.cpp - one seal: select, write the document, store and stamp its parts.
#include "qv/ingest_store/seal.hpp"

#include <utility>

#include "qv/ingest_core/normalize.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "qv/log/log.hpp"
#include "seal_selection.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Turns the unsealed data of a live into one or more pending batches. seal_live_batch gathers
// rows, minutes and session marks into a document, has it split and compressed into parts, and
// passes each part to store_part, which inserts the batch and stamps its contents with the batch
// id. seal_final wraps this for an ended live, closing its streaks first and marking it as sealed
// last. Everything is read from the database, so values kept in a Recording must be flushed
// beforehand.
constexpr log::Target kLog{"ingest"};

// Sorts after every stored time: a final seal takes every minute.
constexpr std::string_view kFinalCutoff = "9999";

constexpr std::string_view kLoadLive =
    "SELECT live_id, user_id, room_id, unique_id, observer, started_at, ended_at, end_reason FROM ingest_lives "
    "WHERE live_id = ?1";
// The next attempt is set to the time of the seal, so a new batch is due at once. The purge falls
// back on that same column for a rejected batch without an attempt.
constexpr std::string_view kInsertBatch =
    "INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, raw_bytes, "
    "rows, next_attempt_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6, ?7, ?8, ?9, ?10)";
constexpr std::string_view kStampRow = "UPDATE ingest_rows SET batch_id = ?3 WHERE live_id = ?1 AND seq = ?2";
constexpr std::string_view kStampMinute =
    "UPDATE ingest_minutes SET batch_id = ?3 WHERE live_id = ?1 AND minute_ts = ?2";
// sent_ended records whether the batch carried an end for the session. An end already stored is
// kept; otherwise the one from the document is filled in, which may be NULL.
constexpr std::string_view kStampMark =
    "UPDATE ingest_session_marks SET sent = 1, sent_ended = ?2, ended_at = COALESCE(ended_at, ?3) "
    "WHERE game_session_id = ?1";
constexpr std::string_view kFinalPending =
    "SELECT COUNT(*) FROM ingest_lives WHERE live_id = ?1 AND ended_at IS NOT NULL AND final_sealed = 0";
constexpr std::string_view kMarkFinalSealed = "UPDATE ingest_lives SET final_sealed = 1 WHERE live_id = ?1";

// One prepared statement run once per value set: stamping touches every sealed row.
class Repeated {
 public:
  static std::expected<Repeated, Error> prepare(db::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare_cached(sql);
    if (!statement) return std::unexpected(detail::storage_error(statement.error()));
    return Repeated(std::move(*statement));
  }

  template <class... Values>
  std::expected<void, Error> run(const Values&... values) {
    // SQLite refuses new bindings on a statement that has run and was not reset, so the reset has
    // to come before the bind.
    statement_.reset();
    if (auto bound = statement_.bind_all(values...); !bound)
      return std::unexpected(detail::storage_error(bound.error()));
    if (auto ran = statement_.run(); !ran) return std::unexpected(detail::storage_error(ran.error()));
    return {};
  }

 private:
  explicit Repeated(db::Statement statement) : statement_(std::move(statement)) {}
  db::Statement statement_;
};

// Counts what gets stamped, so viewers are left out: 2 gifts, 3 comments and 1 minute make 6,
// however many viewers the document lists. The first operand is widened so that the addition is
// done in 64 bits.
std::uint32_t rows_of(const ingest_core::BatchDocument& document) {
  return detail::saturated_u32(std::uint64_t{document.gifts.size()} + document.comments.size() +
                               document.interactions.size() + document.minutes.size() + document.game_sessions.size());
}

// Works for any list whose entries have a seq, which together with the live id names one row.
// Gifts, comments and interactions share that numbering.
template <class Rows>
std::expected<void, Error> stamp_rows(Repeated& stamp, const LiveHeader& live, const Rows& rows,
                                      const std::string& batch_id) {
  for (const auto& row : rows) {
    if (auto done = stamp.run(live.key.text, row.seq, batch_id); !done) return done;
  }
  return {};
}

// Each part has its own batch id, and its contents are stamped with that id, so after a split a
// row points to the part that carries it. An error can come after the insert or between stamps;
// nothing is undone here, so the caller has to roll back to keep batch and stamps together.
std::expected<SealedBatch, Error> store_part(db::Connection& connection, const SealContext& context,
                                             const LiveHeader& live, const ingest_core::SealedPart& part) {
  const ingest_core::BatchDocument& doc = part.document;
  const std::string batch_id = doc.batch_id.to_string();
  const std::uint32_t rows = rows_of(doc);
  auto inserted =
      detail::execute(connection, kInsertBatch, batch_id, live.key.text, live.user_id, doc.created_at, doc.final,
                      db::Blob{part.gzip}, part.gzip.size(), part.raw_bytes, rows, context.now_ms);
  if (!inserted) return std::unexpected(std::move(inserted.error()));

  auto stamp_row = Repeated::prepare(connection, kStampRow);
  if (!stamp_row) return std::unexpected(std::move(stamp_row.error()));
  if (auto done = stamp_rows(*stamp_row, live, doc.gifts, batch_id); !done) return std::unexpected(done.error());
  if (auto done = stamp_rows(*stamp_row, live, doc.comments, batch_id); !done) return std::unexpected(done.error());
  if (auto done = stamp_rows(*stamp_row, live, doc.interactions, batch_id); !done) {
    return std::unexpected(done.error());
  }
  auto stamp_minute = Repeated::prepare(connection, kStampMinute);
  if (!stamp_minute) return std::unexpected(std::move(stamp_minute.error()));
  // A stamped minute is closed for good: Recording::minute reads it as sealed, and the minute
  // update no longer matches it.
  for (const ingest_core::MinuteEntry& minute : doc.minutes) {
    if (auto done = stamp_minute->run(live.key.text, minute.minute_ts, batch_id); !done) {
      return std::unexpected(done.error());
    }
  }
  auto stamp_mark = Repeated::prepare(connection, kStampMark);
  if (!stamp_mark) return std::unexpected(std::move(stamp_mark.error()));
  for (const ingest_core::GameSessionEntry& session : doc.game_sessions) {
    if (auto done =
            stamp_mark->run(session.game_session_id.to_string(), session.ended_at.has_value(), session.ended_at);
        !done) {
      return std::unexpected(done.error());
    }
  }
  kLog.info("ingest.batch.sealed", {{"batch_id", batch_id},
                                    {"live_id", live.key.text},
                                    {"final_", doc.final},
                                    {"rows", rows},
                                    {"gz_bytes", part.gzip.size()}});
  return SealedBatch{doc.batch_id, live.key.id, part.gzip.size(), rows, doc.final};
}

}  // namespace

// Reads the live with its times both as text and as milliseconds. A missing row is an error here,
// unlike in open_live_start, and so is an id or time that can't be parsed.
std::expected<LiveHeader, Error> load_live(db::Connection& connection, std::string_view live_id) {
  auto statement = detail::bound(connection, kLoadLive, live_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = detail::step(*statement);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(Error{Code::NoRow, "ingest_lives " + std::string(live_id)});
  const db::Statement& r = *statement;
  auto id = parse_uuid(r.column_text(0));
  if (!id) return std::unexpected(std::move(id.error()));
  std::string started_at = r.column_text(5);
  auto started = parse_instant(started_at);
  if (!started) return std::unexpected(std::move(started.error()));
  const std::string room_id = r.column_text(2);
  // The start was parsed above, before its text is moved into the header.
  LiveHeader live{
      LiveKey(*id),           r.column_text(1),         room_id,  ingest_core::clean_name(r.column_text(3), room_id),
      r.column_int64(4) != 0, std::move(started_at),    *started, r.column_optional_text(6),
      std::nullopt,           r.column_optional_text(7)};
  // A live that is still open keeps both forms of the end empty.
  if (live.ended_at) {
    auto ended = parse_instant(*live.ended_at);
    if (!ended) return std::unexpected(std::move(ended.error()));
    live.ended_at_ms = *ended;
  }
  return live;
}

// Seals what is ready now. A call that isn't final leaves recent minutes for later and omits the
// end of the live; a final call takes all minutes and includes the end. One call can return
// several batches when the document is split.
std::expected<std::vector<SealedBatch>, Error> seal_live_batch(db::Connection& connection, const SealContext& context,
                                                               const LiveHeader& live, bool final) {
  auto sessions = context.sessions.sessions_of_live(connection, live.key.id);
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  // Brings the marks up to date first, so that the selection below works from the current sessions
  // and not from those seen at the last event.
  for (const GameSessionRow& session : *sessions) {
    if (auto marked = upsert_session_mark(connection, live.key.id, session); !marked) {
      return std::unexpected(std::move(marked.error()));
    }
  }

  ingest_core::BatchDocument document;
  // The references collected from the rows later decide which marks and viewers go into the
  // document, so the rows must be selected before both.
  auto references = detail::select_rows(connection, live.key.text, document);
  if (!references) return std::unexpected(std::move(references.error()));
  // Leaves the latest minutes open for counts that arrive late. With a delay of 60000 ms and now
  // at 200000, the cutoff would be the text for 140000.
  const std::string cutoff = final ? std::string(kFinalCutoff) : utc_text(context.now_ms - kMinuteSealDelayMs);
  if (auto minutes = detail::select_minutes(connection, live.key.text, cutoff, document); !minutes) {
    return std::unexpected(std::move(minutes.error()));
  }
  const std::optional<std::int64_t> live_end = final ? live.ended_at_ms : std::nullopt;
  if (auto marks = detail::select_marks(connection, live, *references, live_end, document); !marks) {
    return std::unexpected(std::move(marks.error()));
  }
  const bool nothing = document.gifts.empty() && document.comments.empty() && document.interactions.empty() &&
                       document.minutes.empty() && document.game_sessions.empty();
  // An empty final document is still written, since it carries the end of the live and its reason.
  // Viewers aren't part of the test because they are loaded only for what the rows refer to.
  if (!final && nothing) return std::vector<SealedBatch>{};

  auto viewers = load_viewers(connection, live.key.text, references->viewers);
  if (!viewers) return std::unexpected(std::move(viewers.error()));
  document.viewers = std::move(*viewers);
  document.batch_id = context.ids.next_id();
  document.created_at = utc_text(context.now_ms);
  document.agent_version = context.agent_version;
  document.final = final;
  document.live = ingest_core::LiveSection{live.key.id,
                                           live.room_id,
                                           live.unique_id,
                                           live.observer,
                                           live.started_at,
                                           final ? live.ended_at : std::nullopt,
                                           final ? live.end_reason : std::nullopt};

  // The document is moved from here on; the parts hold what is needed, including the batch id each
  // is stored under.
  auto parts = ingest_core::write_batch_document(std::move(document), context.ids, context.limits);
  if (!parts) return std::unexpected(Error{Code::Batch, parts.error().message()});
  std::vector<SealedBatch> sealed;
  sealed.reserve(parts->size());
  for (const ingest_core::SealedPart& part : *parts) {
    auto stored = store_part(connection, context, live, part);
    if (!stored) return std::unexpected(std::move(stored.error()));
    sealed.push_back(*stored);
  }
  return sealed;
}

// Does nothing and returns an empty list when the live is unknown, still open or already sealed,
// so it can be called again for the same live.
std::expected<std::vector<SealedBatch>, Error> seal_final(db::Connection& connection, const SealContext& context,
                                                          const text::Uuid& live_id) {
  const std::string live_text = live_id.to_string();
  {
    auto statement = detail::bound(connection, kFinalPending, live_text);
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row || statement->column_int64(0) == 0) return std::vector<SealedBatch>{};
  }
  // Streaks are closed before the rows are selected, because a live that has ended gets no more
  // gift frames and its last batch has to include them.
  if (auto closed = close_streaks(connection, live_text, StreakScope::All); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  auto live = load_live(connection, live_text);
  if (!live) return std::unexpected(std::move(live.error()));
  auto sealed = seal_live_batch(connection, context, *live, true);
  if (!sealed) return sealed;
  // Set only after the parts are stored. If sealing fails, the flag stays 0, and the live is still
  // listed by ended_lives_to_seal and kept by the purge.
  auto marked = detail::execute(connection, kMarkFinalSealed, live_text);
  if (!marked) return std::unexpected(std::move(marked.error()));
  return sealed;
}

}  // namespace qv::ingest_store
