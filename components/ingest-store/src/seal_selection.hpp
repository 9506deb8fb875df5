// qv/ingest_store/seal_selection.hpp - what one seal takes from the tables, as a document's sections.
//
// Rows and minutes are read with the bounds of the document (seq at most 2^53 - 1, counts within
// signed 32 bits, diamonds at most 2^53 - 1); marks with the inclusion rules of seal.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "qv/db/connection.hpp"
#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/seal.hpp"

namespace qv::ingest_store::detail {

struct References {
  std::set<std::string> viewers;
  std::set<std::string> sessions;
};

// Unsealed rows with closed streaks, by seq, into the gift, comment and interaction sections.
[[nodiscard]] std::expected<References, Error> select_rows(db::Connection& connection, std::string_view live_id,
                                                           ingest_core::BatchDocument& document);

// Unsealed minutes without open streaks that begin at or before `cutoff`, by minute.
[[nodiscard]] std::expected<void, Error> select_minutes(db::Connection& connection, std::string_view live_id,
                                                        std::string_view cutoff, ingest_core::BatchDocument& document);

// The live's marks that go out with this seal, in mark order. `live_end_ms` is the end that
// running sessions take (the live's end, in a final seal only).
[[nodiscard]] std::expected<void, Error> select_marks(db::Connection& connection, const LiveHeader& live,
                                                      const References& references,
                                                      std::optional<std::int64_t> live_end_ms,
                                                      ingest_core::BatchDocument& document);

}  // namespace qv::ingest_store::detail
