// qv/testing/gunzip.hpp - one gzip member inflated in process.
//
// For tests and stand-ins that read what the agent compressed (batch uploads, stored batches).
//
// Lives on: any thread (stateless).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qv::testing {

// The inflated bytes of the gzip member `gz`; none when it is no whole gzip member or inflates to
// more than `max_bytes`.
[[nodiscard]] std::optional<std::string> gunzip(std::string_view gz,
                                                std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace qv::testing
