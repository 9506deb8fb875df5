// qv/json/error_text.cpp - the standard read error texts.
#include "qv/json/error_text.hpp"

#include <fmt/format.h>

namespace qv::json {

// Builds the texts of the standard read errors, each returned as a ReadError holding one finished
// message. The overloads that take a NodeView put the found node into words with describe and pass
// on to the string_view overloads, so the wording of each message stands in one place.
ReadError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

ReadError duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }

ReadError invalid_type(NodeView found, std::string_view expected) {
  return invalid_type(describe(found), expected);
}

ReadError invalid_type(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", found, expected)};
}

ReadError invalid_value(NodeView found, std::string_view expected) {
  return invalid_value(describe(found), expected);
}

ReadError invalid_value(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", found, expected)};
}

ReadError invalid_length(std::size_t count, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", count, expected)};
}

ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  // Sizes zero to two have sentences of their own, so the list below is built for three names or
  // more: a, b and c give "expected one of `a`, `b`, `c`".
  if (names.empty()) return {fmt::format("unknown variant `{}`, there are no variants", text)};
  if (names.size() == 1) return {fmt::format("unknown variant `{}`, expected `{}`", text, names[0])};
  if (names.size() == 2) {
    return {fmt::format("unknown variant `{}`, expected `{}` or `{}`", text, names[0], names[1])};
  }
  std::string list;
  for (const std::string_view name : names) {
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", name);
  }
  return {fmt::format("unknown variant `{}`, expected one of {}", text, list)};
}

// parse_value and NodeBuilder::open spell out the same text themselves; a change of wording has to
// reach all three.
ReadError recursion_limit() { return {"recursion limit exceeded"}; }

}  // namespace qv::json
