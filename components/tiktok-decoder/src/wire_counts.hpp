// wire_counts.hpp - the decoder's reading of the site's signed counts.
//
// Lives on: any thread (pure function).
#pragma once

#include <cstdint>

namespace qv::tiktok_decoder {

// A count the site sends signed, as the events carry it: a negative one reads as 0.
[[nodiscard]] inline std::uint64_t non_negative(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

}  // namespace qv::tiktok_decoder
