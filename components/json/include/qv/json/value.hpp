// qv/json/value.hpp - the two JSON value types and their compact text form.
//
// `Value` keeps object members in ascending byte order of their keys (free values, a game's
// settings); `OrderedValue` keeps them in insertion order (typed records written in declared order).
// `f32` turns a float into the double that prints as the float's shortest form.
//
// Lives on: any thread (pure functions).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qv::json {

using Value = nlohmann::json;
using OrderedValue = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is replaced by U+FFFD. Throws only on allocation failure.
[[nodiscard]] std::string to_text(const Value& value);
[[nodiscard]] std::string to_text(const OrderedValue& value);

// The double whose shortest form is the float's shortest form: f32(0.1f) prints as 0.1, not as
// 0.10000000149011612. Infinities and NaN pass through (and are written as null).
[[nodiscard]] double f32(float value) noexcept;

// Conversions between the two value types; `to_sorted` orders every object's keys.
[[nodiscard]] Value to_sorted(const OrderedValue& value);
[[nodiscard]] OrderedValue to_ordered(const Value& value);

}  // namespace qv::json
