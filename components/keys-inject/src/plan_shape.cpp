// qv/keys_inject/plan_shape.cpp - plan duration and step count from an action's fields.
#include "plan_shape.hpp"

#include <algorithm>

#include "qv/keys_inject/input_plan.hpp"
#include "qv/text/utf8.hpp"

namespace qv::keys_inject::detail {
namespace {

constexpr std::uint64_t kUsPerMs = 1000;

struct ShapeOf {
  PlanShape operator()(const KeyPress& a) const {
    std::uint64_t steps_per_round = 0;
    for (const KeyChord& chord : a.keys) steps_per_round += 2 * (chord.modifiers.size() + 1);
    const std::uint64_t presses = std::uint64_t{a.times} * a.keys.size();
    const std::uint64_t hold = std::uint64_t{a.hold_ms} * kUsPerMs;
    return {(presses - 1) * pitch_us(a.interval_ms, a.hold_ms) + hold, steps_per_round * a.times};
  }
  PlanShape operator()(const MouseClick& a) const {
    const std::uint64_t hold = std::uint64_t{a.hold_ms} * kUsPerMs;
    return {(std::uint64_t{a.clicks} - 1) * pitch_us(a.interval_ms, a.hold_ms) + hold,
            2 * std::uint64_t{a.clicks} + (a.position ? 1 : 0)};
  }
  PlanShape operator()(const MouseMove&) const { return {0, 1}; }
  PlanShape operator()(const TypeText& a) const {
    const std::uint64_t chars = qv::text::scalar_count(a.text);
    const std::uint64_t step = std::uint64_t{a.char_interval_ms} * kUsPerMs;
    if (a.enter) return {chars * step + kEnterHoldUs, chars + 2};
    return {(chars - 1) * step, chars};
  }
  PlanShape operator()(const Wait& a) const { return {std::uint64_t{a.ms} * kUsPerMs, 0}; }
};

}  // namespace

std::uint64_t pitch_us(std::uint32_t interval_ms, std::uint32_t hold_ms) noexcept {
  return std::max(std::uint64_t{interval_ms} * kUsPerMs, std::uint64_t{hold_ms} * kUsPerMs + kReleaseGapUs);
}

PlanShape plan_shape(const InputAction& action) { return std::visit(ShapeOf{}, action); }

}  // namespace qv::keys_inject::detail
