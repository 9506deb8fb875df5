// qv/local_api/poll_query.hpp - the query of the event routes: types filter, cursor, wait, limit.
//
// `validate_poll_query` checks the decoded query of "/v1/events/poll" and "/v1/events" (which
// ignores `wait`) and collects every failing field, in the order types, cursor, wait, limit, into
// one validation error. A repeated parameter counts by its first value. A cursor is the feed's
// epoch in 13 digits, "-", and the sequence of the last event the client was given.
//
// Lives on: any thread (pure functions).
// Errors: qv::local_api::LocalApiError (validation).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/local_api/error.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::local_api {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct Cursor {
  std::int64_t epoch_ms = 0;
  std::uint64_t sequence = 0;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct PollQuery {
  std::optional<Cursor> cursor;
  std::vector<tiktok_decoder::EventKind> types;  // all eight, in their order, when absent
  std::uint32_t wait_seconds = 0;
  std::uint32_t limit = 100;
  friend bool operator==(const PollQuery&, const PollQuery&) = default;
};

// The pairs of an undecoded query text ("a=1&b=%20", "+" for a space); one that does not decode
// counts as empty.
[[nodiscard]] QueryPairs decode_query(std::string_view query);

// The first value of the named parameter.
[[nodiscard]] std::optional<std::string> query_param(const QueryPairs& query, std::string_view name);

[[nodiscard]] std::expected<PollQuery, LocalApiError> validate_poll_query(const QueryPairs& query, bool wait_allowed);

// "<epoch, at least 13 digits>-<sequence>".
[[nodiscard]] std::string format_cursor(std::int64_t epoch_ms, std::uint64_t sequence);

}  // namespace qv::local_api
