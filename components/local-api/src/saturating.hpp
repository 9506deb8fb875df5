// local_api/saturating.hpp - arithmetic that stops at the limits of its type instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace qv::local_api {

// Adds, subtracts and multiplies 64-bit integers, using the compiler's overflow builtins or a
// comparison to detect a result out of range and return the nearest limit instead.
[[nodiscard]] inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// a - b, at least 0.
[[nodiscard]] inline std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

[[nodiscard]] inline std::int64_t sat_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum overflows only when both operands have the same sign, so the sign of b gives the
  // direction.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

[[nodiscard]] inline std::int64_t sat_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Subtracting a negative b can only overflow upwards: 1 - INT64_MIN gives the maximum.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

[[nodiscard]] inline std::int64_t sat_mul(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  // Neither operand is zero here, so differing signs mean a negative product.
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

}  // namespace qv::local_api
