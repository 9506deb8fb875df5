// qv/voice_core/quality.hpp - the model quality of a language pack.
//
// Ordered small < fast < high (the enumerators compare in that order). In JSON it is "small",
// "fast" or "high".
// Lives on: any thread (plain value).
#pragma once

#include "qv/json/shape.hpp"

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace qv::voice_core {

enum class Quality : std::uint8_t { Small = 0, Fast = 1, High = 2 };

constexpr auto json_shape(std::type_identity<Quality>) {
  return json::enumeration<Quality>({{"small", Quality::Small}, {"fast", Quality::Fast}, {"high", Quality::High}});
}

// "small", "fast", "high".
[[nodiscard]] constexpr std::string_view quality_name(Quality quality) {
  switch (quality) {
    case Quality::Small:
      return "small";
    case Quality::Fast:
      return "fast";
    case Quality::High:
      return "high";
  }
  return "small";
}

}  // namespace qv::voice_core
