// qv/json/scalar_reader.cpp - strict reads of booleans, strings, integers and floats.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qv/json/detail/reader_core.hpp"
#include "qv/json/error_text.hpp"

namespace qv::json::detail {

// Reads one scalar out of a view into a C++ value, or explains in a ReadError why it cannot. Each
// reader looks at kind() before it calls a getter, as the getters hide a mismatch behind a zero or
// empty result. A wrong kind becomes invalid_type, while an integer of the right kind but out of
// range becomes invalid_value. The remaining functions narrow doubles to float, word the expected
// shapes and turn a thrown exception into a ReadError.
std::expected<bool, ReadError> read_bool(NodeView view) {
  if (view.kind() != Kind::Boolean) return std::unexpected(invalid_type(view, "a boolean"));
  return view.boolean();
}

std::expected<std::string, ReadError> read_string(NodeView view) {
  if (view.kind() != Kind::String) return std::unexpected(invalid_type(view, "a string"));
  return std::string(view.string());
}

// Accepts both integer kinds but no Float, even a whole one: with max 255, 300 is an invalid value
// and 3.0 an invalid type.
std::expected<std::uint64_t, ReadError> read_unsigned(NodeView view, std::uint64_t max, std::string_view name) {
  switch (view.kind()) {
    case Kind::Unsigned:
      if (view.unsigned_integer() > max) return std::unexpected(invalid_value(view, name));
      return view.unsigned_integer();
    case Kind::Integer:
      // The sign is tested before the cast, because -1 would turn into 18446744073709551615 and
      // pass when max is that large.
      if (view.integer() < 0 || static_cast<std::uint64_t>(view.integer()) > max) {
        return std::unexpected(invalid_value(view, name));
      }
      return static_cast<std::uint64_t>(view.integer());
    default: return std::unexpected(invalid_type(view, name));
  }
}

std::expected<std::int64_t, ReadError> read_signed(NodeView view, std::int64_t min, std::int64_t max,
                                                   std::string_view name) {
  switch (view.kind()) {
    case Kind::Unsigned:
      // Compared as unsigned, so a value above the int64 range is refused before it is cast. This
      // needs max to be non-negative, and as min is not checked here, min must not be above zero.
      if (view.unsigned_integer() > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(view, name));
      return static_cast<std::int64_t>(view.unsigned_integer());
    case Kind::Integer:
      if (view.integer() < min || view.integer() > max) return std::unexpected(invalid_value(view, name));
      return view.integer();
    default: return std::unexpected(invalid_type(view, name));
  }
}

std::expected<double, ReadError> read_number(NodeView view, std::string_view name) {
  switch (view.kind()) {
    case Kind::Float: return view.floating();
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Kind::Unsigned: return static_cast<double>(view.unsigned_integer());
    case Kind::Integer: return static_cast<double>(view.integer());
    default: return std::unexpected(invalid_type(view, name));
  }
}

float narrow_to_float(double value) noexcept {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and the next power of two: from here on, rounding gives
  // infinity. Converting such a double directly would be undefined.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double magnitude = std::fabs(value);
  const float sign = value > 0 ? 1.0F : -1.0F;
  if (magnitude >= kOverflow) return sign * std::numeric_limits<float>::infinity();
  // Doubles in this narrow gap round back to the largest float, for example 3.4028235e38, while
  // 1e39 has already become infinity above.
  if (magnitude > kMax) return sign * std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

std::string struct_expectation(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_length_expectation(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

std::string sequence_length_expectation(std::size_t count) {
  return fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s");
}

// `thrown` must hold an exception, as rethrowing a null pointer is undefined. Rethrowing gives
// access to what(), and the catch-all covers types not derived from std::exception, so they do not
// escape to the caller.
ReadError exception_error(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return {fmt::format("read failed: {}", error.what())};
  } catch (...) {
    return {"read failed: unknown exception"};
  }
}

}  // namespace qv::json::detail
