// qv/ingest_core/split.cpp - the row and minute pivots and the viewers and sessions of each half.
#include "qv/ingest_core/split.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::ingest_core {
namespace {

// Cuts one batch document into two: rows below a seq pivot and minutes below a time pivot go to
// the first half, the rest to the second. Each half gets a copy of the header under a new id, then
// the rows are moved in, and after that the viewers and game sessions are chosen from what its
// rows refer to. That order matters, because the references are read from the filled halves.
// Viewers and sessions may be copied into both halves, while a row or minute lands in exactly one.
template <class Row>
void split_rows(std::vector<Row>& rows, std::uint64_t pivot, std::vector<Row>& first, std::vector<Row>& second) {
  for (Row& row : rows) {
    (row.seq < pivot ? first : second).push_back(std::move(row));
  }
}

// Sets drop the repeats when many rows name the same viewer or session; a row without a session
// adds its viewer alone.
template <class Row>
void note_references(const std::vector<Row>& rows, std::set<std::string>& viewers, std::set<text::Uuid>& sessions) {
  for (const Row& row : rows) {
    viewers.insert(row.viewer_id);
    if (row.game_session_id) sessions.insert(*row.game_session_id);
  }
}

struct References {
  std::set<std::string> viewers;
  std::set<text::Uuid> sessions;
};

References references_of(const BatchDocument& half) {
  References refs;
  note_references(half.gifts, refs.viewers, refs.sessions);
  note_references(half.comments, refs.viewers, refs.sessions);
  note_references(half.interactions, refs.viewers, refs.sessions);
  return refs;
}

}  // namespace

// Copies the header and the live section but no rows. A half that is not final must not say how
// the live ended, so both end fields are cleared even when the source has them.
BatchDocument half_batch(const BatchDocument& document, const text::Uuid& id, bool final) {
  BatchDocument half;
  half.schema_version = document.schema_version;
  half.batch_id = id;
  half.created_at = document.created_at;
  half.agent_version = document.agent_version;
  half.final = final;
  half.live = document.live;
  if (!final) {
    half.live.ended_at.reset();
    half.live.end_reason.reset();
  }
  return half;
}

// Takes the document by value so that its rows can be moved into the halves instead of copied.
std::expected<std::pair<BatchDocument, BatchDocument>, Error> split_batch(BatchDocument document, IdSource& ids) {
  std::vector<std::uint64_t> seqs;
  seqs.reserve(document.gifts.size() + document.comments.size() + document.interactions.size());
  for (const GiftEntry& row : document.gifts) seqs.push_back(row.seq);
  for (const CommentEntry& row : document.comments) seqs.push_back(row.seq);
  for (const InteractionEntry& row : document.interactions) seqs.push_back(row.seq);
  std::vector<std::string_view> minute_times;
  minute_times.reserve(document.minutes.size());
  for (const MinuteEntry& minute : document.minutes) minute_times.push_back(minute.minute_ts);
  // Viewers and sessions do not count towards the two items needed. The check comes before any id
  // is drawn, so a refused split uses up none.
  if (seqs.size() + minute_times.size() < 2) return std::unexpected(Error{Code::Unsplittable, {}});

  std::sort(seqs.begin(), seqs.end());
  std::sort(minute_times.begin(), minute_times.end());
  // True here means exactly one row and one minute, where neither list has a median that separates
  // anything. The maximum pivot then sends the row first, and the missing minute pivot sends the
  // minute second.
  const bool rows_alone_too_few = seqs.size() < 2 && minute_times.size() < 2;
  // The upper median: seqs 1 to 6 give seqs[3] = 4, so 1, 2 and 3 go first. A lone row beside
  // several minutes is its own pivot and goes second, while the minutes fill the first half.
  const std::uint64_t row_pivot =
      seqs.empty() || rows_alone_too_few ? std::numeric_limits<std::uint64_t>::max() : seqs[seqs.size() / 2];
  // The pivot is an owned string because the minutes it was taken from are moved away below, and a
  // view into them could dangle.
  const std::optional<std::string> minute_pivot =
      minute_times.size() >= 2 ? std::optional<std::string>(minute_times[minute_times.size() / 2]) : std::nullopt;

  // Drawn in separate statements so that the first half gets the earlier id.
  const text::Uuid first_id = ids.next_id();
  const text::Uuid second_id = ids.next_id();
  // The first half is never final; the second inherits the flag, so repeated halving leaves it on
  // the last part alone.
  std::pair<BatchDocument, BatchDocument> halves{half_batch(document, first_id, false),
                                                 half_batch(document, second_id, document.final)};
  BatchDocument& first = halves.first;
  BatchDocument& second = halves.second;

  split_rows(document.gifts, row_pivot, first.gifts, second.gifts);
  split_rows(document.comments, row_pivot, first.comments, second.comments);
  split_rows(document.interactions, row_pivot, first.interactions, second.interactions);
  for (MinuteEntry& minute : document.minutes) {
    const bool goes_first = minute_pivot && minute.minute_ts < *minute_pivot;
    (goes_first ? first : second).minutes.push_back(std::move(minute));
  }

  const References first_refs = references_of(first);
  const References second_refs = references_of(second);
  for (const ViewerEntry& viewer : document.viewers) {
    if (first_refs.viewers.contains(viewer.viewer_id)) first.viewers.push_back(viewer);
    if (second_refs.viewers.contains(viewer.viewer_id)) second.viewers.push_back(viewer);
  }
  // Sessions that no row refers to are kept rather than lost, and they follow the referenced ones
  // in the second half. The pointers stay valid because document.game_sessions is not changed
  // here.
  std::vector<const GameSessionEntry*> unreferenced;
  for (const GameSessionEntry& session : document.game_sessions) {
    const bool in_first = first_refs.sessions.contains(session.game_session_id);
    const bool in_second = second_refs.sessions.contains(session.game_session_id);
    if (in_first) first.game_sessions.push_back(session);
    if (in_second) second.game_sessions.push_back(session);
    if (!in_first && !in_second) unreferenced.push_back(&session);
  }
  for (const GameSessionEntry* session : unreferenced) second.game_sessions.push_back(*session);
  return halves;
}

}  // namespace qv::ingest_core
