// qv/json/node.hpp - a parsed JSON text that keeps every object member in document order.
//
// `parse_nodes` reads a JSON text into a `Node` tree. Unlike `Value`, an object keeps its members
// as written, repeated keys included, so that a record reader can refuse a repeated field. Only
// white space may follow the value, and nesting deeper than `kMaxDepth` is refused.
//
// Lives on: any thread (pure function, plain values).
// Errors: qv::json::ReadError with a syntax text such as "expected value at line 1 column 1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/error.hpp"

namespace qv::json {

// Arrays and objects nested deeper than this fail with "recursion limit exceeded".
inline constexpr std::size_t kMaxDepth = 128;

// The kinds of JSON value a reader distinguishes. `Integer` holds a signed value, `Unsigned` a
// non-negative one; a number with a fraction or an exponent, or one beyond the 64-bit ranges, is
// `Float`. `Bytes` only occurs in a `Value` built in code (nlohmann's binary type).
enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object, Bytes };

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0.0;
  std::string text;               // the text of a string
  std::vector<Node> items;        // array elements, or object member values
  std::vector<std::string> keys;  // object member keys, parallel to `items`
};

[[nodiscard]] std::expected<Node, ReadError> parse_nodes(std::string_view text);

}  // namespace qv::json
