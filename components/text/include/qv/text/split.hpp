// qv/text/split.hpp - a text cut at every occurrence of one separator byte.
//
// Lives on: any thread (stateless).
#pragma once

#include <string_view>
#include <vector>

namespace qv::text {

// The pieces of `text` between `separator`s, empty ones included: "a,,b" gives "a", "", "b" and
// the empty text gives one empty piece. The pieces view `text`.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace qv::text
