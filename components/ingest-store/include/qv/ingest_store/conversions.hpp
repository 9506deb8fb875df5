// qv/ingest_store/conversions.hpp - stored times and ids read back, and the minute of a time.
//
// Every time is stored as UTC text "YYYY-MM-DDTHH:MM:SS.mmmZ", so stored times in text order are in
// time order. Reading accepts any RFC 3339 text and converts it to UTC milliseconds.
//
// Lives on: any thread (stateless).
// Errors: qv::ingest_store::Error: InvalidInstant ("instante inválido: <text>"), InvalidId.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qv/ingest_store/error.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

inline constexpr std::int64_t kMinuteMs = 60'000;

// RFC 3339 to Unix milliseconds.
[[nodiscard]] std::expected<std::int64_t, Error> parse_instant(std::string_view text);

// Any common UUID form (hyphenated, plain, braced, URN).
[[nodiscard]] std::expected<text::Uuid, Error> parse_uuid(std::string_view text);

// The stored form of an instant.
[[nodiscard]] std::string utc_text(std::int64_t unix_ms);

// The start of the minute holding `unix_ms`, as stored text.
[[nodiscard]] std::string minute_text(std::int64_t unix_ms);

// `parse_instant`, cut to the whole minute, written back as stored text.
[[nodiscard]] std::expected<std::string, Error> minute_of(std::string_view text);

}  // namespace qv::ingest_store
