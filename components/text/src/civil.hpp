// qv/text/civil.hpp - proleptic Gregorian calendar arithmetic on Unix milliseconds (internal).
//
// Days are counted from 1970-01-01; the conversions are the classic era-based civil-from-days and
// days-from-civil algorithms, exact for every int64 millisecond. No locale, no time zone.
#pragma once

#include <cstdint>

namespace qv::text::civil {

inline constexpr std::int64_t kMsPerDay = 86'400'000;

struct Date {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

struct DateTime {
  Date date;
  unsigned hour;         // 0..23
  unsigned minute;       // 0..59
  unsigned second;       // 0..59
  unsigned millisecond;  // 0..999
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool is_leap_year(std::int64_t year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a valid date.
constexpr std::int64_t days_from_civil(const Date& date) noexcept {
  const std::int64_t y = date.month <= 2 ? date.year - 1 : date.year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t m = date.month;
  const std::int64_t day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

constexpr Date civil_from_days(std::int64_t days) noexcept {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t day_of_era = z - era * 146'097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

constexpr DateTime from_unix_ms(std::int64_t unix_ms) noexcept {
  // Quotient and remainder without a product, which would overflow near the int64 limits.
  std::int64_t days = unix_ms / kMsPerDay;
  std::int64_t remainder = unix_ms % kMsPerDay;
  if (remainder < 0) {
    remainder += kMsPerDay;
    --days;
  }
  const auto ms_of_day = static_cast<unsigned>(remainder);
  return {civil_from_days(days), ms_of_day / 3'600'000, ms_of_day / 60'000 % 60, ms_of_day / 1000 % 60,
          ms_of_day % 1000};
}

}  // namespace qv::text::civil
