// qv/text/time_format.cpp - writing UTC time texts.
#include "qv/text/time_format.hpp"

#include "civil.hpp"

namespace qv::text {
namespace {

// Turns a Unix millisecond count into UTC text in several layouts. The public formatters build on
// one helper that writes the text down to the second and hands back the leftover milliseconds, so
// they differ just in how they write the fraction and the zone. The date-only formatter skips that
// helper and uses the date part alone. Calendar arithmetic comes from civil.
void append_digits(std::string& out, std::uint64_t value, std::size_t width) {
  // Twenty characters hold the largest 64-bit value, 18446744073709551615.
  char digits[20];
  std::size_t n = 0;
  // The body runs once even for 0, so zero yields the digit '0' and not an empty text.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // The width is a minimum: 7 at width 3 gives "007", while a longer number is written whole.
  for (std::size_t i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

// Years 0 to 9999 take four digits; others get a sign first, so -5 gives "-0005" and 12345 gives
// "+12345".
void append_year(std::string& out, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    append_digits(out, static_cast<std::uint64_t>(year), 4);
    return;
  }
  out.push_back(year < 0 ? '-' : '+');
  // The magnitude of the most negative year still fits: years are far inside the int64 range.
  append_digits(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
}

void append_date(std::string& out, const civil::Date& date) {
  append_year(out, date.year);
  out.push_back('-');
  append_digits(out, date.month, 2);
  out.push_back('-');
  append_digits(out, date.day, 2);
}

// "YYYY-MM-DDThh:mm:ss" of the instant; returns its milliseconds.
unsigned append_to_second(std::string& out, std::int64_t unix_ms) {
  const civil::DateTime t = civil::from_unix_ms(unix_ms);
  // The longest layout with a four-digit year, "YYYY-MM-DDThh:mm:ss.mmm+00:00", has 29 characters.
  out.reserve(30);
  append_date(out, t.date);
  out.push_back('T');
  append_digits(out, t.hour, 2);
  out.push_back(':');
  append_digits(out, t.minute, 2);
  out.push_back(':');
  append_digits(out, t.second, 2);
  return t.millisecond;
}

}  // namespace

std::string format_utc_millis(std::int64_t unix_ms) {
  std::string out;
  const unsigned ms = append_to_second(out, unix_ms);
  out.push_back('.');
  append_digits(out, ms, 3);
  out.push_back('Z');
  return out;
}

std::string format_rfc3339_offset(std::int64_t unix_ms) {
  std::string out;
  const unsigned ms = append_to_second(out, unix_ms);
  if (ms != 0) {
    out.push_back('.');
    append_digits(out, ms, 3);
  }
  out += "+00:00";
  return out;
}

std::string format_utc_trimmed(std::int64_t unix_ms) {
  std::string out;
  const unsigned ms = append_to_second(out, unix_ms);
  // Besides dropping an empty fraction, this test bounds the loop below: a non-zero digit exists
  // to stop at, so 120 ends as ".12" and 7 stays ".007".
  if (ms != 0) {
    out.push_back('.');
    append_digits(out, ms, 3);
    while (out.back() == '0') out.pop_back();
  }
  out.push_back('Z');
  return out;
}

std::string format_utc_date(std::int64_t unix_ms) {
  std::string out;
  append_date(out, civil::from_unix_ms(unix_ms).date);
  return out;
}

}  // namespace qv::text
