// qv/ingest_store/conversions.cpp - instants, UUIDs and minutes over the text component.
#include "qv/ingest_store/conversions.hpp"

#include "qv/text/time_format.hpp"

namespace qv::ingest_store {

// Turns stored text into instants and UUIDs, and instants back into UTC text, on top of the text
// component. Parse failures become store errors: a bad instant carries the offending text, a bad
// id the parser's own message. minute_of chains parse_instant and minute_text.
std::expected<std::int64_t, Error> parse_instant(std::string_view text) {
  auto parsed = text::parse_rfc3339_ms(text);
  if (!parsed) return std::unexpected(Error{Code::InvalidInstant, std::string(text)});
  return *parsed;
}

std::expected<text::Uuid, Error> parse_uuid(std::string_view text) {
  auto parsed = text::Uuid::parse_any_form(text);
  if (!parsed) return std::unexpected(Error{Code::InvalidId, parsed.error().message()});
  return *parsed;
}

std::string utc_text(std::int64_t unix_ms) { return text::format_utc_millis(unix_ms); }

std::string minute_text(std::int64_t unix_ms) {
  std::int64_t start = unix_ms - unix_ms % kMinuteMs;
  // For -1 the line above gives 0, which is after the instant, so one more minute is taken off; an
  // exact negative multiple has remainder 0 and stays.
  if (unix_ms % kMinuteMs < 0) start -= kMinuteMs;  // before 1970 the remainder is negative
  return text::format_utc_millis(start);
}

std::expected<std::string, Error> minute_of(std::string_view text) {
  auto instant = parse_instant(text);
  if (!instant) return std::unexpected(std::move(instant.error()));
  return minute_text(*instant);
}

}  // namespace qv::ingest_store
