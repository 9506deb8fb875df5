// qv/ingest_core/split.hpp - halving a document that is too large to upload as one.
//
// The rows of all three kinds are split at the median `seq` and the minutes at the median
// `minute_ts`: rows below the row pivot and minutes below the minute pivot go to the first half,
// the rest to the second. With one row and one minute the row goes first and the minute second.
// Each half lists the viewers and game sessions its rows refer to, in the document's order; the
// sessions no row refers to go to the second half, so the last part always carries them. Only
// the second half keeps the document's `final` and the live's end; the first is never final.
//
// Because the store keeps `seq` and `minute_ts` distinct within a document, neither half is ever
// empty and repeated halving ends.
//
// Lives on: any thread (stateless).
// Errors: qv::ingest_core::Error (Code::Unsplittable) when the document holds fewer than two rows
// and minutes together (viewers and sessions do not count).
#pragma once

#include <expected>
#include <utility>

#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_core/error.hpp"
#include "qv/ingest_core/id_source.hpp"

namespace qv::ingest_core {

// Consumes `document`; draws two ids from `ids`, the first for the first half.
[[nodiscard]] std::expected<std::pair<BatchDocument, BatchDocument>, Error> split_batch(BatchDocument document,
                                                                                        IdSource& ids);

// An empty document with `document`'s header and live under a new id. The live's end and reason
// are kept only when `final` is true.
[[nodiscard]] BatchDocument half_batch(const BatchDocument& document, const text::Uuid& id, bool final);

}  // namespace qv::ingest_core
