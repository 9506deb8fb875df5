// overlays/row_count.cpp - saving and resolving an overlay's row count.
#include "overlays/row_count.hpp"

#include <algorithm>

namespace qv::app::overlays {

std::optional<std::uint8_t> saved_row_count(const std::optional<CountCfg>& bounds, std::uint8_t count) noexcept {
  if (bounds) {
    if (bounds->min <= count && count <= bounds->max) return count;
    return std::nullopt;
  }
  return std::clamp(count, kMinRows, kMaxRows);
}

std::uint8_t resolved_row_count(const std::optional<CountCfg>& bounds, std::uint8_t count) noexcept {
  std::uint8_t rows = count;
  if (bounds) {
    // std::clamp needs low <= high; reversed bounds are ordered first.
    const auto [low, high] = std::minmax(bounds->min, bounds->max);
    rows = std::clamp(rows, low, high);
  }
  return std::clamp(rows, kMinRows, kMaxRows);
}

}  // namespace qv::app::overlays
