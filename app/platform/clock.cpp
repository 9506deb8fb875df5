// platform/clock.cpp - wall-clock milliseconds.
#include "platform/clock.hpp"

namespace qv::app::platform {

std::int64_t unix_ms(std::chrono::system_clock::time_point instant) {
  // Whole days and seconds count from the calendar, and only the part below a millisecond is
  // dropped: before 1970 that is a step down, so every instant maps to the millisecond it lies in.
  return std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}

std::int64_t now_ms() { return unix_ms(std::chrono::system_clock::now()); }

}  // namespace qv::app::platform
