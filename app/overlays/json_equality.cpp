// overlays/json_equality.cpp - JSON equality that keeps integers and fractions apart.
#include "overlays/json_equality.hpp"

#include <cstdint>

namespace qv::app::overlays {
namespace {

// Compares two values recursively, settling numbers before anything else. Integers go first
// because the library gives signed and unsigned ones different types, so the plain type test would
// part equal values; fractions come next and match only fractions. After that the types must
// agree, arrays and objects are walked in step until a pair differs, and the remaining types fall
// through to the library's operator==.
bool is_integer(const json::Value& v) noexcept { return v.is_number_integer(); }

// Integers compare by value whether they are held signed or unsigned.
bool same_integer(const json::Value& a, const json::Value& b) noexcept {
  const bool a_unsigned = a.is_number_unsigned();
  const bool b_unsigned = b.is_number_unsigned();
  if (a_unsigned && b_unsigned) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  if (!a_unsigned && !b_unsigned) return a.get<std::int64_t>() == b.get<std::int64_t>();
  const std::int64_t held_signed = a_unsigned ? b.get<std::int64_t>() : a.get<std::int64_t>();
  const std::uint64_t held_unsigned = a_unsigned ? a.get<std::uint64_t>() : b.get<std::uint64_t>();
  // The sign test must come before the cast: -1 cast to unsigned would equal 18446744073709551615.
  return held_signed >= 0 && static_cast<std::uint64_t>(held_signed) == held_unsigned;
}

}  // namespace

bool same_json(const json::Value& a, const json::Value& b) noexcept {
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && same_integer(a, b);
  if (a.is_number_float() || b.is_number_float()) {
    return a.is_number_float() && b.is_number_float() && a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Only ia is tested against its end, which is enough because the sizes are equal. Walking in
    // step relies on a Value keeping its keys ordered.
    for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_json(*ia, *ib)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace qv::app::overlays
