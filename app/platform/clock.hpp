// platform/clock.hpp - the wall clock in Unix milliseconds, the unit of every stored time.
//
// Lives on: any thread (stateless).
#pragma once

#include <chrono>
#include <cstdint>

namespace qv::app::platform {

// Milliseconds since 1970-01-01T00:00:00Z; the part below a millisecond is dropped. This is the wall clock: it
// follows changes of the system time. Durations inside the process use the monotonic clock.
[[nodiscard]] std::int64_t now_ms();

// The same rounding for any instant of the system clock, so the rule can be tested at fixed points.
[[nodiscard]] std::int64_t unix_ms(std::chrono::system_clock::time_point instant);

}  // namespace qv::app::platform
