// overlays/row_count.hpp - the number of rows an overlay shows.
//
// A kind with row bounds (`CountCfg`) lets the streamer choose between `min` and `max`; a kind
// without them shows 1 to 10 rows. Both functions are total: bounds with `min` above `max`, which
// `parse_manifest` refuses but a hand-built kind may hold, still give a defined answer.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>

#include "overlays/manifest.hpp"

namespace qv::app::overlays {

inline constexpr std::uint8_t kMinRows = 1;
inline constexpr std::uint8_t kMaxRows = 10;

// The count to store when an overlay is saved, or nothing when it must be refused: with bounds,
// the count unchanged when min <= count <= max (never when min > max); without, 0 becomes 1 and
// anything above 10 becomes 10.
[[nodiscard]] std::optional<std::uint8_t> saved_row_count(const std::optional<CountCfg>& bounds,
                                                          std::uint8_t count) noexcept;

// The count an overlay is served with: clamped into the bounds (taken in increasing order when
// they are reversed), then into 1..10.
[[nodiscard]] std::uint8_t resolved_row_count(const std::optional<CountCfg>& bounds, std::uint8_t count) noexcept;

}  // namespace qv::app::overlays
