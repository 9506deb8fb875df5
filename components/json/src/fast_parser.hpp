// qv/json/src/fast_parser.hpp - a quick first pass over plain JSON texts.
//
// Lives on: any thread (pure function).
#pragma once

#include <optional>
#include <string_view>

#include "qv/json/node.hpp"

namespace qv::json::detail {

// The Node tree of `text` when it is well-formed JSON whose strings are printable ASCII without
// escapes, whose integers fit their 64-bit kind and whose nesting stays within kMaxDepth; nothing
// for any other text, which the full parser then reads (and reports on). For the texts it
// accepts it builds exactly the tree the full parser builds.
[[nodiscard]] std::optional<Node> parse_plain(std::string_view text);

}  // namespace qv::json::detail
