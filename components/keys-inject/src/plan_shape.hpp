// qv/keys_inject/plan_shape.hpp - the duration and step count an action's plan will have.
//
// Computed from the action's fields alone, so validation can refuse an oversized plan without
// expanding it; build_input_plan's expansion produces exactly these figures.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>

#include "qv/keys_inject/input_action.hpp"

namespace qv::keys_inject::detail {

struct PlanShape {
  std::uint64_t total_us = 0;
  std::uint64_t steps = 0;
};

// Time between the starts of two presses or clicks: max(interval, hold + 10 ms), in microseconds.
[[nodiscard]] std::uint64_t pitch_us(std::uint32_t interval_ms, std::uint32_t hold_ms) noexcept;

// Preconditions: the action passed its field checks (counts at least 1, text not empty).
[[nodiscard]] PlanShape plan_shape(const InputAction& action);

}  // namespace qv::keys_inject::detail
