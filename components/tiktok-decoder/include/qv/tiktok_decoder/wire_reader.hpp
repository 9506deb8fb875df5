// qv/tiktok_decoder/wire_reader.hpp - a strict Protocol Buffers wire-format reader driven by field maps.
//
// A message type declares, next to its struct, which fields it reads, found by argument-dependent
// lookup like the JSON shapes:
//
//   struct Text { std::string_view key; };
//   constexpr auto wire_shape(std::type_identity<Text>) { return wire::message<Text>(wire::field(1, &Text::key)); }
//   auto text = wire::read<Text>(bytes);   // std::expected<Text, Error>
//
// The member's type says what the field is: std::int64_t, std::int32_t (the low 32 bits of the
// varint) and bool are varints; std::string_view is a UTF-8 text; ByteView raw bytes;
// std::optional<M> a nested message; std::vector<M> and std::vector<std::string_view> repeated
// ones, or a SmallList of them for fields repeated only a few times. Texts and bytes are views
// into the input, which must outlive the result.
//
// The rules, each of which fails the whole read:
//   - a key is a varint of at most 32 bits; field number 0 and wire types 6 and 7 are refused;
//   - a listed field must arrive with its own wire type;
//   - unlisted fields are skipped whatever their wire type, a group up to its matching end key (an
//     end key with no open group, or of another field, fails); groups may nest `kMaxDepth` levels
//     in the outermost message, one level fewer per enclosing nested message;
//   - a varint longer than 10 bytes or whose tenth byte is above 1, a length beyond the input (or
//     beyond the enclosing message), and a text field that is not valid UTF-8.
// A scalar read twice keeps its last value, a message field read twice is merged field by field,
// repeated fields append; fields that never occur keep their defaults.
//
// Lives on: any thread (stateless functions over caller-owned values).
// Errors: qv::tiktok_decoder::Error (Code::InvalidProtobuf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "qv/text/utf8.hpp"
#include "qv/tiktok_decoder/error.hpp"
#include "qv/tiktok_decoder/small_list.hpp"

namespace qv::tiktok_decoder {

using ByteView = std::span<const std::uint8_t>;

}  // namespace qv::tiktok_decoder

namespace qv::tiktok_decoder::wire {

enum class WireType : std::uint8_t { Varint = 0, Fixed64 = 1, Len = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

struct Key {
  std::uint32_t number;
  WireType type;
};

// How deep groups may nest inside the outermost message being read.
inline constexpr int kMaxDepth = 100;

// Reads the wire format's primitives from a byte range, front to back.
class Cursor {
 public:
  explicit Cursor(ByteView bytes) noexcept : pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  [[nodiscard]] bool at_end() const noexcept { return pos_ == end_; }

  // One-byte varints and keys (field numbers up to 15), most of what a message holds, are read
  // here inline; the rest and every error go through the full readers.
  [[nodiscard]] std::expected<std::uint64_t, Error> varint() {
    if (pos_ != end_ && *pos_ < 0x80) return *pos_++;
    return read_varint();
  }
  [[nodiscard]] std::expected<Key, Error> key() {
    if (pos_ != end_ && *pos_ < 0x80) {
      const std::uint8_t raw = *pos_;
      const auto type = static_cast<std::uint8_t>(raw & 0x7);
      const auto number = static_cast<std::uint32_t>(raw >> 3);
      if (number != 0 && type <= 5) {
        ++pos_;
        return Key{number, static_cast<WireType>(type)};
      }
    }
    return read_key();
  }
  [[nodiscard]] std::expected<ByteView, Error> length_delimited() {
    if (pos_ != end_ && *pos_ < 0x80 && *pos_ < end_ - pos_) {
      const auto length = static_cast<std::size_t>(*pos_);
      const ByteView bytes(pos_ + 1, length);
      pos_ += 1 + length;
      return bytes;
    }
    return read_length_delimited();
  }
  // Skips the value of an unlisted field whose key was just read; groups may nest `depth_budget`
  // levels below this point.
  [[nodiscard]] std::expected<void, Error> skip(Key key, int depth_budget);

 private:
  [[nodiscard]] std::expected<std::uint64_t, Error> read_varint();
  [[nodiscard]] std::expected<Key, Error> read_key();
  [[nodiscard]] std::expected<ByteView, Error> read_length_delimited();
  [[nodiscard]] std::expected<void, Error> advance(std::size_t bytes);

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

[[nodiscard]] Error wrong_wire_type(std::uint32_t number, WireType got, WireType wanted);
[[nodiscard]] Error invalid_utf8(std::uint32_t number);
[[nodiscard]] Error nested_too_deep();

template <class M, class T>
struct Field {
  std::uint32_t number;
  T M::*member;
};

template <class M, class T>
[[nodiscard]] constexpr Field<M, T> field(std::uint32_t number, T M::*member) {
  return {number, member};
}

template <class M, class... Fields>
struct MessageShape {
  std::tuple<Fields...> fields;
};

template <class M, class... Fields>
[[nodiscard]] constexpr MessageShape<M, Fields...> message(Fields... fields) {
  return {std::tuple<Fields...>(fields...)};
}

template <class M>
concept WireShaped = requires { wire_shape(std::type_identity<M>{}); };

template <WireShaped M>
[[nodiscard]] std::expected<void, Error> merge(ByteView bytes, M& into, int depth_budget = kMaxDepth);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T, std::size_t N>
struct IsVector<SmallList<T, N>> : std::true_type {};

inline constexpr std::size_t kFirstRepeatedCapacity = 4;

template <class T>
constexpr WireType kWireTypeOf = (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t> ||
                                  std::is_same_v<T, bool>)
                                     ? WireType::Varint
                                     : WireType::Len;

template <class T>
std::expected<void, Error> read_value(Cursor& cursor, std::uint32_t number, T& out, int depth_budget) {
  if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, bool>) {
    auto value = cursor.varint();
    if (!value) return std::unexpected(std::move(value.error()));
    if constexpr (std::is_same_v<T, bool>) {
      out = *value != 0;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    } else {
      out = static_cast<std::int64_t>(*value);
    }
    return {};
  } else {
    auto bytes = cursor.length_delimited();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if constexpr (std::is_same_v<T, ByteView>) {
      out = *bytes;
      return {};
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      if (!text::is_valid_utf8(text)) return std::unexpected(invalid_utf8(number));
      out = text;
      return {};
    } else if constexpr (IsOptional<T>::value) {
      if (depth_budget <= 0) return std::unexpected(nested_too_deep());
      if (!out) out.emplace();
      return merge(*bytes, *out, depth_budget - 1);
    } else {
      static_assert(IsVector<T>::value, "unsupported wire field type");
      using Item = typename T::value_type;
      // Repeated fields mostly hold a few items (a picture's URLs, a user's badges): room for
      // them at the first one spares the growth steps from 1.
      if (out.capacity() == 0) out.reserve(kFirstRepeatedCapacity);
      if constexpr (std::is_same_v<Item, std::string_view>) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (!text::is_valid_utf8(text)) return std::unexpected(invalid_utf8(number));
        out.push_back(text);
        return {};
      } else {
        if (depth_budget <= 0) return std::unexpected(nested_too_deep());
        return merge(*bytes, out.emplace_back(), depth_budget - 1);
      }
    }
  }
}

template <class M, class T>
bool try_field(const Field<M, T>& field, Key key, Cursor& cursor, M& into, int depth_budget,
               std::expected<void, Error>& result) {
  if (field.number != key.number) return false;
  if (key.type != kWireTypeOf<T>) {
    result = std::unexpected(wrong_wire_type(key.number, key.type, kWireTypeOf<T>));
  } else {
    result = read_value(cursor, key.number, into.*(field.member), depth_budget);
  }
  return true;
}

}  // namespace detail

template <WireShaped M>
std::expected<void, Error> merge(ByteView bytes, M& into, int depth_budget) {
  static constexpr auto kShape = wire_shape(std::type_identity<M>{});
  Cursor cursor(bytes);
  while (!cursor.at_end()) {
    auto key = cursor.key();
    if (!key) return std::unexpected(std::move(key.error()));
    std::expected<void, Error> result;
    const bool listed = std::apply(
        [&](const auto&... field) {
          return (detail::try_field(field, *key, cursor, into, depth_budget, result) || ...);
        },
        kShape.fields);
    if (!listed) result = cursor.skip(*key, depth_budget);
    if (!result) return result;
  }
  return {};
}

template <WireShaped M>
[[nodiscard]] std::expected<M, Error> read(ByteView bytes) {
  M out{};
  auto merged = merge(bytes, out);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return out;
}

}  // namespace qv::tiktok_decoder::wire
