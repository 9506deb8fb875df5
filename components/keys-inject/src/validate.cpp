// qv/keys_inject/validate.cpp - the bounds of every input action and the caps on its plan.
#include <algorithm>
#include <limits>

#include "plan_shape.hpp"
#include "qv/keys_inject/input_plan.hpp"
#include "qv/keys_inject/key_syntax.hpp"
#include "qv/text/utf8.hpp"

namespace qv::keys_inject {
namespace {

using Check = std::expected<void, InputActionError>;

std::uint32_t saturate_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

Check in_range(std::string_view field, std::uint32_t value, std::uint32_t min, std::uint32_t max) {
  if (value >= min && value <= max) return {};
  return std::unexpected(InputActionError::out_of_range(field, value, min, max));
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

struct FieldChecks {
  Check operator()(const KeyPress& a) const {
    if (a.keys.empty()) return std::unexpected(InputActionError::empty());
    if (a.keys.size() > kMaxChords) return std::unexpected(InputActionError::too_many(kMaxChords));
    if (auto r = in_range("times", a.times, 1, kMaxTimes); !r) return r;
    if (auto r = in_range("interval_ms", a.interval_ms, 0, kMaxIntervalMs); !r) return r;
    return in_range("hold_ms", a.hold_ms, kMinHoldMs, kMaxHoldMs);
  }
  Check operator()(const MouseClick& a) const {
    if (auto r = in_range("clicks", a.clicks, 1, kMaxClicks); !r) return r;
    if (auto r = in_range("interval_ms", a.interval_ms, 0, kMaxIntervalMs); !r) return r;
    return in_range("hold_ms", a.hold_ms, kMinHoldMs, kMaxHoldMs);
  }
  Check operator()(const MouseMove&) const { return {}; }
  Check operator()(const TypeText& a) const {
    const std::size_t chars = qv::text::scalar_count(a.text);
    if (chars < 1 || chars > kMaxTextChars) {
      return std::unexpected(InputActionError::text_length(saturate_u32(chars), 1, kMaxTextChars));
    }
    if (std::ranges::any_of(qv::text::code_points(a.text), is_control)) {
      return std::unexpected(InputActionError::control_char());
    }
    return in_range("char_interval_ms", a.char_interval_ms, 0, kMaxCharIntervalMs);
  }
  Check operator()(const Wait& a) const { return in_range("ms", a.ms, 0, kMaxWaitMs); }
};

}  // namespace

std::expected<void, InputActionError> validate_input_action(const InputAction& action) {
  if (auto fields = std::visit(FieldChecks{}, action); !fields) return fields;
  const detail::PlanShape shape = detail::plan_shape(action);
  if (shape.total_us > std::uint64_t{kMaxPlanTotalMs} * 1000) {
    return std::unexpected(InputActionError::plan_too_long(saturate_u32((shape.total_us + 999) / 1000), kMaxPlanTotalMs));
  }
  if (shape.steps > kMaxPlanSteps) {
    return std::unexpected(InputActionError::plan_too_many_steps(saturate_u32(shape.steps), kMaxPlanSteps));
  }
  return {};
}

}  // namespace qv::keys_inject
