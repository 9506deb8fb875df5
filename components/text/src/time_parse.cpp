// qv/text/time_parse.cpp - reading RFC 3339 date-times into Unix milliseconds.
#include <string>
#include <utility>

#include "civil.hpp"
#include "qv/text/time_format.hpp"

namespace qv::text {
namespace {

// Reads an RFC 3339 date-time strictly from left to right and converts it to Unix milliseconds. A
// small cursor over the text offers steps that either consume what they expect or report failure,
// and the parser chains them in the order of the format. The whole syntax is read before the
// calendar ranges are checked, so a malformed text is reported with a position and a well-formed
// but impossible one with the field at fault. The local time is then shifted by its offset to UTC.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
  [[nodiscard]] std::size_t position() const { return pos_; }
  // The end reads as '\0', which is neither a digit nor a mark of the format, so the steps below
  // fail there without a bounds check of their own.
  [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[pos_]; }

  // Exactly `count` ASCII digits as a number.
  [[nodiscard]] bool digits(std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = peek();
      // Digits already read stay consumed, so the position names the offending character:
      // "2024-1-01" fails in the month at position 6.
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++pos_;
    }
    return true;
  }

  [[nodiscard]] bool literal(char expected) {
    if (peek() != expected) return false;
    ++pos_;
    return true;
  }

  [[nodiscard]] bool one_of(std::string_view allowed, char& found) {
    const char c = peek();
    // peek() gives '\0' both at the end and for a real NUL byte; at_end() tells them apart.
    if (at_end() || allowed.find(c) == std::string_view::npos) return false;
    found = c;
    ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::unexpected<Error> invalid_time(std::string detail) {
  return std::unexpected(Error{Code::InvalidTime, std::move(detail)});
}

std::unexpected<Error> syntax(const Reader& reader, std::string_view expected) {
  return invalid_time(std::string("se esperaba ") + std::string(expected) + " en la posición " +
                 std::to_string(reader.position()));
}

}  // namespace

std::expected<std::int64_t, Error> parse_rfc3339_ms(std::string_view text) {
  Reader r(text);
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  char separator = 0;
  if (!r.digits(4, year)) return syntax(r, "el año (4 cifras)");
  if (!r.literal('-')) return syntax(r, "'-'");
  if (!r.digits(2, month)) return syntax(r, "el mes (2 cifras)");
  if (!r.literal('-')) return syntax(r, "'-'");
  if (!r.digits(2, day)) return syntax(r, "el día (2 cifras)");
  if (!r.one_of("Tt ", separator)) return syntax(r, "'T'");
  if (!r.digits(2, hour)) return syntax(r, "la hora (2 cifras)");
  if (!r.literal(':')) return syntax(r, "':'");
  if (!r.digits(2, minute)) return syntax(r, "los minutos (2 cifras)");
  if (!r.literal(':')) return syntax(r, "':'");
  if (!r.digits(2, second)) return syntax(r, "los segundos (2 cifras)");

  unsigned millisecond = 0;
  // The fraction is optional, but a '.' must be followed by at least one digit.
  if (r.literal('.')) {
    std::size_t fraction_digits = 0;
    unsigned digit = 0;
    while (r.digits(1, digit)) {
      // Digits past the third are consumed but dropped, so ".1239" is cut to 123 ms, not rounded.
      if (fraction_digits < 3) millisecond = millisecond * 10 + digit;
      ++fraction_digits;
    }
    if (fraction_digits == 0) return syntax(r, "una cifra de la fracción");
    // Scales short fractions to milliseconds: ".5" goes from 5 through 50 to 500.
    for (; fraction_digits < 3; ++fraction_digits) millisecond *= 10;
  }

  std::int64_t offset_minutes = 0;
  char zone = 0;
  if (!r.one_of("Zz+-", zone)) return syntax(r, "'Z' o un desfase");
  if (zone == '+' || zone == '-') {
    unsigned offset_hour = 0;
    unsigned offset_minute = 0;
    if (!r.digits(2, offset_hour)) return syntax(r, "la hora del desfase (2 cifras)");
    if (!r.literal(':')) return syntax(r, "':'");
    if (!r.digits(2, offset_minute)) return syntax(r, "los minutos del desfase (2 cifras)");
    if (offset_hour > 23 || offset_minute > 59) return invalid_time("desfase fuera de rango");
    // Minutes ahead of UTC: "+05:30" gives 330 and "-03:00" gives -180.
    offset_minutes = (zone == '-' ? -1 : 1) * static_cast<std::int64_t>(offset_hour * 60 + offset_minute);
  }
  if (!r.at_end()) return syntax(r, "el final del texto");

  // The month must be checked first, because the day check passes it on to days_in_month.
  if (month < 1 || month > 12) return invalid_time("mes fuera de rango");
  if (day < 1 || day > civil::days_in_month(year, month)) return invalid_time("día inexistente en el calendario");
  if (hour > 23) return invalid_time("hora fuera de rango");
  if (minute > 59) return invalid_time("minutos fuera de rango");
  // Second 60 is let through for leap seconds; the arithmetic below carries it into the next
  // minute, so 23:59:60 equals 00:00:00 of the next day.
  if (second > 60) return invalid_time("segundos fuera de rango");

  const std::int64_t days = civil::days_from_civil({year, month, day});
  const std::int64_t local_seconds = days * 86'400 + hour * 3600 + minute * 60 + second;
  // Local time is UTC plus the offset, so the offset is subtracted: 2024-01-01T02:00:00+02:00
  // gives 1704067200000, which is midnight UTC.
  return (local_seconds - offset_minutes * 60) * 1000 + millisecond;
}

}  // namespace qv::text
