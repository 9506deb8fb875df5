// auth/retry_delay.hpp - the back-off of the session restore, from an attempt and a fraction.
//
// Attempts 1 to 6 wait 1, 2, 4, 8, 16 and 30 s, later ones 30 s (attempt 0 counts as 1), each
// stretched by 1 + 0.2 * (2x - 1) for the fraction x (clamped to [0, 1]) and rounded to whole
// milliseconds, halves away from zero: attempt 1 waits 800 to 1200 ms, attempt 6 and later
// 24000 to 36000 ms.
//
// Lives on: any thread (pure function).
#pragma once

#include <cstdint>

namespace qv::app::auth {

[[nodiscard]] std::int64_t retry_delay(std::uint32_t attempt, double fraction);

}  // namespace qv::app::auth
