// qv/json/strict_reader.hpp - strict JSON reader driven by the declared shapes.
//
// One engine reads every type: records and enumerations through their `json_shape`, and bool,
// the integer widths, float, double, std::string, std::optional, std::vector, std::map with text
// keys, Value and OrderedValue directly. A record is a JSON object (members visited in the
// input's order, unknown keys skipped, a repeated field refused, then required fields checked in
// declaration order) or a JSON array of its field values in declaration order. Integers must be
// JSON integers within the width; floats take any number. The first problem ends the read.
//
// Lives on: any thread (pure functions; no exception leaves them).
// Errors: qv::json::ReadError, one English line (see error_text.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qv/json/detail/reader_core.hpp"
#include "qv/json/error.hpp"
#include "qv/json/error_text.hpp"
#include "qv/json/node.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::json {

// Reads a JSON text. Object members are seen as written, so a field given twice fails with
// "duplicate field `key`"; only white space may follow the value.
template <class T>
[[nodiscard]] std::expected<T, ReadError> read_text(std::string_view text);

// Reads a parsed value; its members are visited in ascending key order.
template <class T>
[[nodiscard]] std::expected<T, ReadError> read_value(const Value& value);

// Reads one value of a view: for custom readers that read a part with the standard rules.
template <class T>
[[nodiscard]] std::expected<T, ReadError> read_node(NodeView view);

namespace detail {

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
inline constexpr bool kIsCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                     std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                                     std::is_same_v<T, char32_t>;

template <class T>
inline constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !kIsCharacter<T>;

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <class T>
struct IsTextMap : std::false_type {};
template <class U, class C, class A>
struct IsTextMap<std::map<std::string, U, C, A>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool kSigned = std::is_signed_v<T>;
  if constexpr (sizeof(T) == 1) return kSigned ? "i8" : "u8";
  if constexpr (sizeof(T) == 2) return kSigned ? "i16" : "u16";
  if constexpr (sizeof(T) == 4) return kSigned ? "i32" : "u32";
  if constexpr (sizeof(T) == 8) return kSigned ? "i64" : "u64";
}

template <class T>
std::expected<T, ReadError> read_any(NodeView view);

template <class F>
constexpr bool is_required(const F& field) {
  return !IsOptional<typename F::Member>::value && !field.flags.has(kDefault);
}

template <class F, class T>
std::expected<void, ReadError> read_field(const F& field, NodeView value, T& out) {
  using M = typename F::Member;
  if (value.kind() == Kind::Null && field.flags.has(kDefaultIfNull)) return {};
  std::expected<M, ReadError> read = [&]() -> std::expected<M, ReadError> {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field.reader)>, NoReader>) {
      return read_any<M>(value);
    } else {
      return std::invoke(field.reader, value);
    }
  }();
  if (!read) return std::unexpected(std::move(read.error()));
  out.*(field.member) = std::move(*read);
  return {};
}

template <class T, class... F, std::size_t... I>
std::expected<T, ReadError> read_members(const RecordShape<T, F...>& shape, NodeView view, std::index_sequence<I...>) {
  T out{};
  std::array<bool, sizeof...(F)> seen{};
  auto walked = view.each_member([&](std::string_view key, NodeView value) -> std::expected<void, ReadError> {
    std::expected<void, ReadError> result;
    // The first field with this key takes the value; a key of no field is skipped.
    const auto take = [&](const auto& field, bool& was_seen) {
      if (field.key != key) return false;
      if (was_seen) {
        result = std::unexpected(duplicate_field(key));
      } else {
        was_seen = true;
        result = read_field(field, value, out);
      }
      return true;
    };
    static_cast<void>((take(std::get<I>(shape.fields), seen[I]) || ...));
    return result;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));

  std::optional<ReadError> missing;
  const auto check = [&](const auto& field, bool was_seen) {
    if (was_seen || !is_required(field)) return false;
    missing = missing_field(field.key);
    return true;
  };
  static_cast<void>((check(std::get<I>(shape.fields), seen[I]) || ...));
  if (missing) return std::unexpected(std::move(*missing));
  return out;
}

template <class T, class... F, std::size_t... I>
std::expected<T, ReadError> read_elements(const RecordShape<T, F...>& shape, NodeView view, std::index_sequence<I...>) {
  constexpr std::size_t kFieldCount = sizeof...(F);
  const std::size_t given = view.size();
  T out{};
  std::optional<ReadError> failure;
  // Returns true to stop at a failure; values left off the end keep their defaults.
  const auto step = [&](const auto& field, std::size_t index) {
    if (index < given) {
      auto read = read_field(field, view.element(index), out);
      if (read) return false;
      failure = std::move(read.error());
      return true;
    }
    if (!is_required(field)) return false;
    failure = invalid_length(given, struct_length_expectation(shape.name, kFieldCount));
    return true;
  };
  static_cast<void>((step(std::get<I>(shape.fields), I) || ...));
  if (failure) return std::unexpected(std::move(*failure));
  if (given > kFieldCount) {
    return std::unexpected(invalid_length(
        given, shape.surplus_in_sequence ? sequence_length_expectation(kFieldCount) : "fewer elements in array"));
  }
  return out;
}

template <class T, class... F>
std::expected<T, ReadError> read_record(const RecordShape<T, F...>& shape, NodeView view) {
  const Kind kind = view.kind();
  if (kind != Kind::Object && kind != Kind::Array) {
    return std::unexpected(invalid_type(view, struct_expectation(shape.name)));
  }
  if (view.depth() >= kMaxDepth) return std::unexpected(recursion_limit());
  if (kind == Kind::Object) return read_members(shape, view, std::index_sequence_for<F...>{});
  return read_elements(shape, view, std::index_sequence_for<F...>{});
}

template <class E, std::size_t N>
std::expected<E, ReadError> read_enum(const EnumShape<E, N>& shape, NodeView view) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = shape.items[i].text;
  auto index = read_variant(view, names, {shape.index_accepted, shape.empty_payload_accepted});
  if (!index) return std::unexpected(std::move(index.error()));
  return shape.items[*index].value;
}

template <class T>
std::expected<T, ReadError> read_shaped(NodeView view) {
  const auto shape = json_shape(std::type_identity<T>{});
  using Shape = std::remove_cvref_t<decltype(shape)>;
  if constexpr (IsRecordShape<Shape>::value) {
    return read_record(shape, view);
  } else if constexpr (IsEnumShape<Shape>::value) {
    return read_enum(shape, view);
  } else if constexpr (IsCustomShape<Shape>::value) {
    return std::invoke(shape.reader, view);
  } else {
    static_assert(kAlwaysFalse<T>, "json_shape must return record(), enumeration() or custom()");
  }
}

template <class T>
std::expected<T, ReadError> read_sequence(NodeView view) {
  if (view.kind() != Kind::Array) return std::unexpected(invalid_type(view, "a sequence"));
  if (view.depth() >= kMaxDepth) return std::unexpected(recursion_limit());
  T out;
  out.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    auto item = read_any<typename T::value_type>(view.element(i));
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

template <class T>
std::expected<T, ReadError> read_text_map(NodeView view) {
  if (view.kind() != Kind::Object) return std::unexpected(invalid_type(view, "a map"));
  if (view.depth() >= kMaxDepth) return std::unexpected(recursion_limit());
  T out;
  auto walked = view.each_member([&](std::string_view key, NodeView value) -> std::expected<void, ReadError> {
    auto item = read_any<typename T::mapped_type>(value);
    if (!item) return std::unexpected(std::move(item.error()));
    out.insert_or_assign(std::string(key), std::move(*item));  // a repeated key keeps its last value
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return out;
}

template <class T>
std::expected<T, ReadError> read_any(NodeView view) {
  if constexpr (Shaped<T>) {
    return read_shaped<T>(view);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(view);
  } else if constexpr (kIsInteger<T> && std::is_unsigned_v<T>) {
    auto number = read_unsigned(view, std::numeric_limits<T>::max(), integer_name<T>());
    if (!number) return std::unexpected(std::move(number.error()));
    return static_cast<T>(*number);
  } else if constexpr (kIsInteger<T>) {
    auto number = read_signed(view, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), integer_name<T>());
    if (!number) return std::unexpected(std::move(number.error()));
    return static_cast<T>(*number);
  } else if constexpr (std::is_same_v<T, float>) {
    auto number = read_number(view, "f32");
    if (!number) return std::unexpected(std::move(number.error()));
    return narrow_to_float(*number);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_number(view, "f64");
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(view);
  } else if constexpr (IsOptional<T>::value) {
    if (view.kind() == Kind::Null) return T{};
    auto inner = read_any<typename T::value_type>(view);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return T(std::move(*inner));
  } else if constexpr (IsVector<T>::value) {
    return read_sequence<T>(view);
  } else if constexpr (IsTextMap<T>::value) {
    return read_text_map<T>(view);
  } else if constexpr (std::is_same_v<T, Value>) {
    return view.to_value();
  } else if constexpr (std::is_same_v<T, OrderedValue>) {
    return view.to_ordered_value();
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON reader for this type: give it a json_shape");
  }
}

}  // namespace detail

template <class T>
std::expected<T, ReadError> read_node(NodeView view) {
  try {
    return detail::read_any<T>(view);
  } catch (...) {
    return std::unexpected(detail::exception_error(std::current_exception()));
  }
}

template <class T>
std::expected<T, ReadError> read_text(std::string_view text) {
  auto root = parse_nodes(text);
  if (!root) return std::unexpected(std::move(root.error()));
  return read_node<T>(NodeView(*root));
}

template <class T>
std::expected<T, ReadError> read_value(const Value& value) {
  return read_node<T>(NodeView(value));
}

}  // namespace qv::json
