// qv/json/writer.hpp - JSON values out of records, enumerations and the standard types.
//
// `write` builds an OrderedValue whose records list their fields in declared order; `to_value`
// builds a Value, whose objects are ordered by key. Records and enumerations are written through
// their `json_shape`: an empty std::optional as null (or left out with kOmitIfNone), an
// enumeration as its text, a float through f32() so that it prints in its shortest form. Types
// without a shape go through nlohmann's to_json.
//
// Lives on: any thread (pure functions).
// Errors: `write` does not fail on shaped and standard types (it throws only on allocation
// failure or from a type's own to_json); `to_value` returns the text of any exception instead.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/value.hpp"

namespace qv::json {

template <class T>
[[nodiscard]] OrderedValue write(const T& value);

template <class T>
[[nodiscard]] std::expected<Value, std::string> to_value(const T& value);

namespace detail {

// True when the writer below handles T without falling back to nlohmann's conversions.
template <class T>
struct OwnWritable
    : std::bool_constant<Shaped<T> || std::is_same_v<T, bool> || kIsInteger<T> || std::is_floating_point_v<T> ||
                         std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, Value> || std::is_same_v<T, OrderedValue>> {};
template <class U>
struct OwnWritable<std::optional<U>> : OwnWritable<U> {};
template <class U, class A>
struct OwnWritable<std::vector<U, A>> : OwnWritable<U> {};
template <class U, class C, class A>
struct OwnWritable<std::map<std::string, U, C, A>> : OwnWritable<U> {};

template <class Out, class T>
Out write_any(const T& value);

template <class Out, class In>
Out convert_value(const In& value) {
  if constexpr (std::is_same_v<Out, In>) {
    return value;
  } else if constexpr (std::is_same_v<Out, Value>) {
    return to_sorted(value);
  } else {
    return to_ordered(value);
  }
}

// Types without a writer of ours: nlohmann's to_json for Out, else for Value.
template <class Out, class T>
Out write_fallback(const T& value) {
  if constexpr (std::is_constructible_v<Out, const T&>) {
    return Out(value);
  } else if constexpr (std::is_constructible_v<Value, const T&>) {
    return convert_value<Out>(Value(value));
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON writer for this type: give it a json_shape or a to_json");
  }
}

template <class Out, class F, class T>
void write_field(const F& field, const T& record, Out& out) {
  const auto& member = record.*(field.member);
  if constexpr (IsOptional<typename F::Member>::value) {
    if (!member.has_value() && field.flags.has(kOmitIfNone)) return;
  }
  out[std::string(field.key)] = write_any<Out>(member);
}

template <class Out, class T>
Out write_shaped(const T& value) {
  const auto shape = json_shape(std::type_identity<T>{});
  using Shape = std::remove_cvref_t<decltype(shape)>;
  if constexpr (IsRecordShape<Shape>::value) {
    Out out = Out::object();
    std::apply([&](const auto&... field) { (write_field(field, value, out), ...); }, shape.fields);
    return out;
  } else if constexpr (IsEnumShape<Shape>::value) {
    for (const auto& item : shape.items) {
      if (item.value == value) return Out(std::string(item.text));
    }
    return Out(nullptr);
  } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(shape.writer)>, NoWriter>) {
    return write_fallback<Out>(value);
  } else {
    return convert_value<Out>(OrderedValue(std::invoke(shape.writer, value)));
  }
}

template <class Out, class T>
Out write_any(const T& value) {
  if constexpr (Shaped<T>) {
    return write_shaped<Out>(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return Out(f32(value));
  } else if constexpr (std::is_same_v<T, bool> || kIsInteger<T> || std::is_same_v<T, double> ||
                       std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return Out(value);
  } else if constexpr (IsOptional<T>::value) {
    if (!value.has_value()) return Out(nullptr);
    return write_any<Out>(*value);
  } else if constexpr (IsVector<T>::value) {
    Out out = Out::array();
    for (const auto& item : value) out.push_back(write_any<Out>(static_cast<const typename T::value_type&>(item)));
    return out;
  } else if constexpr (IsTextMap<T>::value) {
    Out out = Out::object();
    for (const auto& [key, item] : value) out[key] = write_any<Out>(item);
    return out;
  } else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, OrderedValue>) {
    return convert_value<Out>(value);
  } else {
    return write_fallback<Out>(value);
  }
}

}  // namespace detail

template <class T>
OrderedValue write(const T& value) {
  return detail::write_any<OrderedValue>(value);
}

template <class T>
std::expected<Value, std::string> to_value(const T& value) {
  try {
    if constexpr (detail::OwnWritable<T>::value) {
      return detail::write_any<Value>(value);
    } else {
      return Value(value);
    }
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  } catch (...) {
    return std::unexpected(std::string("conversion to JSON failed"));
  }
}

}  // namespace qv::json
