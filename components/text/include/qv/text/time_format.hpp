// qv/text/time_format.hpp - UTC time texts from Unix milliseconds, and RFC 3339 reading.
//
// Three written forms of one instant, all UTC and all from plain calendar arithmetic (proleptic
// Gregorian, no locale, no time-zone data), with instants before 1970 written like any other:
//
//   format_utc_millis      2024-01-01T00:00:00.500Z       always three fraction digits and "Z";
//                          2024-01-01T00:00:00.000Z       text order is time order
//   format_rfc3339_offset  2024-01-01T00:00:00.500+00:00  offset "+00:00"; the fraction only when
//                          2024-01-01T00:00:00+00:00      not zero, in 3-digit groups (3 for ms)
//   format_utc_trimmed     2024-01-01T00:00:00.5Z         fraction without trailing zeros,
//                          2024-01-01T00:00:00Z           none on a whole second; "Z"
//
// Years 0000 to 9999 take four digits; other years (far outside this program's use) take a sign
// and at least four digits ("+10000", "-0001"), as ISO 8601's expanded form does.
//
// Lives on: any thread (stateless).
// Errors: qv::text::Error (Code::InvalidTime) from `parse_rfc3339_ms`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qv/text/error.hpp"

namespace qv::text {

[[nodiscard]] std::string format_utc_millis(std::int64_t unix_ms);
[[nodiscard]] std::string format_rfc3339_offset(std::int64_t unix_ms);
[[nodiscard]] std::string format_utc_trimmed(std::int64_t unix_ms);

// The UTC calendar day of an instant, "YYYY-MM-DD" (for daily file names).
[[nodiscard]] std::string format_utc_date(std::int64_t unix_ms);

// Reads an RFC 3339 date-time and gives its instant in Unix milliseconds:
//   YYYY-MM-DD ("T" | "t" | " ") hh:mm:ss [ "." 1*digit ] ("Z" | "z" | ("+" | "-") hh:mm)
// Any offset is accepted and applied; a fraction of any length is cut (not rounded) to whole
// milliseconds. Fields must exist in the calendar (no February 30, month 1-12, hour 0-23, minute
// 0-59, offset hour 0-23 and minute 0-59); second 60 is accepted for a leap second and counts as
// the first second of the next minute. Nothing may precede or follow the text.
[[nodiscard]] std::expected<std::int64_t, Error> parse_rfc3339_ms(std::string_view text);

}  // namespace qv::text
