// qv/json/shape.hpp - declarative shapes: how a record or an enumeration maps to JSON.
//
// A type is given its shape once, next to its declaration, by a `json_shape` function that the
// reader and the writer find by argument-dependent lookup through std::type_identity:
//
//   namespace qv::tiktok_decoder {
//   struct Badges { bool moderator = false; std::uint32_t fan_club_level = 0; std::optional<std::string> note; };
//   constexpr auto json_shape(std::type_identity<Badges>) {
//     return qv::json::record<Badges>("Badges",
//         qv::json::field("moderator", &Badges::moderator),
//         qv::json::field("fan_club_level", &Badges::fan_club_level, qv::json::kDefault),  // absent -> member's default
//         qv::json::field("note", &Badges::note));   // std::optional: none when absent or null
//   }
//   enum class Kind { Gift, Comment };
//   constexpr auto json_shape(std::type_identity<Kind>) {
//     return qv::json::enumeration<Kind>({{"gift", Kind::Gift}, {"comment", Kind::Comment}});
//   }
//   }
//
// A record must be default-constructible: reading starts from `T{}`, so a defaulted field keeps
// its member initializer. A field is required unless its member is a std::optional or it carries
// kDefault / kDefaultIfNull. A field may carry its own reader, a callable taking a `NodeView` and
// returning std::expected<Member, ReadError>, for values the standard rules do not fit. A type
// whose JSON form is irregular as a whole (a tagged union, say) declares
// `custom<T>(reader, writer)` as its shape and is then usable inside records, vectors and maps.
// The record's name only appears in error texts ("struct Badges"); a variant of a tagged union is
// named like "variant Trigger::Gift".
//
// Lives on: any thread (shapes are immutable values).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"

namespace qv::json {

class FieldFlags {
 public:
  constexpr FieldFlags() = default;
  constexpr explicit FieldFlags(std::uint8_t bits) : bits_(bits) {}

  [[nodiscard]] constexpr bool has(FieldFlags wanted) const {
    return wanted.bits_ != 0 && (bits_ & wanted.bits_) == wanted.bits_;
  }
  friend constexpr FieldFlags operator|(FieldFlags a, FieldFlags b) {
    return FieldFlags(static_cast<std::uint8_t>(a.bits_ | b.bits_));
  }

 private:
  std::uint8_t bits_ = 0;
};

// An absent key leaves the member at its default (in the array form: a value left off the end).
inline constexpr FieldFlags kDefault{0x1};
// As kDefault, and a null value also leaves the member at its default.
inline constexpr FieldFlags kDefaultIfNull{0x3};
// Writing: an empty std::optional leaves the key out instead of writing null.
inline constexpr FieldFlags kOmitIfNone{0x4};

struct NoReader {};
struct NoWriter {};

template <class T, class M, class Reader = NoReader>
struct Field {
  using Record = T;
  using Member = M;

  std::string_view key;
  M T::*member;
  FieldFlags flags;
  Reader reader;
};

// A callable reading one M from a view: `FieldReader<M> R` in a template head.
template <class Reader, class M>
concept FieldReader = std::is_invocable_r_v<std::expected<M, ReadError>, const Reader&, NodeView>;

template <class T, class M>
[[nodiscard]] constexpr Field<T, M> field(std::string_view key, M T::*member, FieldFlags flags = {}) {
  return {key, member, flags, {}};
}

template <class T, class M, FieldReader<M> Reader>
[[nodiscard]] constexpr Field<T, M, Reader> field(std::string_view key, M T::*member, Reader reader) {
  return {key, member, {}, reader};
}

template <class T, class M, FieldReader<M> Reader>
[[nodiscard]] constexpr Field<T, M, Reader> field(std::string_view key, M T::*member, FieldFlags flags,
                                                  Reader reader) {
  return {key, member, flags, reader};
}

template <class T, class... Fields>
struct RecordShape {
  std::string_view name;
  std::tuple<Fields...> fields;
  bool surplus_in_sequence = false;

  // An array form with surplus values fails with "invalid length 3, expected 2 elements in
  // sequence" instead of "... expected fewer elements in array" (records read out of a buffered
  // tagged union word it so).
  [[nodiscard]] constexpr RecordShape surplus_as_sequence() const {
    RecordShape copy = *this;
    copy.surplus_in_sequence = true;
    return copy;
  }
};

template <class T, class... Fields>
[[nodiscard]] constexpr RecordShape<T, Fields...> record(std::string_view name, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::Record, T> && ...), "every field must be a member of the record");
  return {name, std::tuple<Fields...>(fields...), false};
}

template <class E>
struct EnumText {
  std::string_view text;
  E value;
};

template <class E, std::size_t N>
struct EnumShape {
  std::array<EnumText<E>, N> items;
  bool index_accepted = false;
  bool empty_payload_accepted = false;

  // Also read a variant's position number (3 reads as the fourth text); a number beyond the list
  // fails with "invalid value: integer `9`, expected variant index 0 <= i < N".
  [[nodiscard]] constexpr EnumShape accept_index() const {
    EnumShape copy = *this;
    copy.index_accepted = true;
    return copy;
  }
  // In the one-member object form, also take an empty object as the member's value.
  [[nodiscard]] constexpr EnumShape accept_empty_payload() const {
    EnumShape copy = *this;
    copy.empty_payload_accepted = true;
    return copy;
  }
};

template <class E, std::size_t N>
[[nodiscard]] constexpr EnumShape<E, N> enumeration(const EnumText<E> (&items)[N]) {
  EnumShape<E, N> shape{};
  for (std::size_t i = 0; i < N; ++i) shape.items[i] = items[i];
  return shape;
}

template <class T, class Reader, class Writer = NoWriter>
struct CustomShape {
  Reader reader;  // (NodeView) -> std::expected<T, ReadError>
  Writer writer;  // (const T&) -> OrderedValue; NoWriter leaves writing to nlohmann's to_json
};

template <class T, FieldReader<T> Reader>
[[nodiscard]] constexpr CustomShape<T, Reader> custom(Reader reader) {
  return {reader, {}};
}

template <class T, FieldReader<T> Reader, class Writer>
[[nodiscard]] constexpr CustomShape<T, Reader, Writer> custom(Reader reader, Writer writer) {
  return {reader, writer};
}

// True when a `json_shape` for T is found.
template <class T>
concept Shaped = requires { json_shape(std::type_identity<T>{}); };

namespace detail {

template <class S>
struct IsRecordShape : std::false_type {};
template <class T, class... F>
struct IsRecordShape<RecordShape<T, F...>> : std::true_type {};

template <class S>
struct IsEnumShape : std::false_type {};
template <class E, std::size_t N>
struct IsEnumShape<EnumShape<E, N>> : std::true_type {};

template <class S>
struct IsCustomShape : std::false_type {};
template <class T, class R, class W>
struct IsCustomShape<CustomShape<T, R, W>> : std::true_type {};

template <class T>
using ShapeOf = std::remove_cvref_t<decltype(json_shape(std::type_identity<T>{}))>;

}  // namespace detail
}  // namespace qv::json
