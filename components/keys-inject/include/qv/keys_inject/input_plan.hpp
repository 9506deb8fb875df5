// qv/keys_inject/input_plan.hpp - checking an input action and expanding it into a timed plan.
//
// A plan is the list of elementary steps (key down or up, pointer move, button down or up, one
// character of text), each stamped with its offset from the start in microseconds, and the plan's
// total duration. Key presses and clicks start one every `pitch` = max(interval, hold + 10 ms), so
// a press never starts less than 10 ms after the previous release. Steps are in non-decreasing
// time; steps at one instant keep the order the expansion made them in (modifiers down, key down;
// key up, modifiers up in reverse). Nothing here touches the operating system.
//
// Besides each field's bounds, a plan may last at most kMaxPlanTotalMs and hold at most
// kMaxPlanSteps steps: a rule's action must not occupy the input worker for hours. The caps are
// checked arithmetically, before anything is expanded.
//
// Lives on: any thread (pure functions; a plan is a plain value its consumer owns).
// Errors: qv::keys_inject::InputActionError.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "qv/keys_inject/error.hpp"
#include "qv/keys_inject/input_action.hpp"
#include "qv/keys_inject/key.hpp"

namespace qv::keys_inject {

// Field bounds (inclusive).
inline constexpr std::uint32_t kMaxTimes = 1000;
inline constexpr std::uint32_t kMaxClicks = 100;
inline constexpr std::uint32_t kMaxIntervalMs = 60000;
inline constexpr std::uint32_t kMinHoldMs = 10;
inline constexpr std::uint32_t kMaxHoldMs = 60000;
inline constexpr std::uint32_t kMaxTextChars = 500;
inline constexpr std::uint32_t kMaxCharIntervalMs = 1000;
inline constexpr std::uint32_t kMaxWaitMs = 60000;
// Caps on the whole plan.
inline constexpr std::uint32_t kMaxPlanTotalMs = 600000;
inline constexpr std::uint32_t kMaxPlanSteps = 10000;
// How long the Enter after a typed text is held.
inline constexpr std::uint64_t kEnterHoldUs = 40000;
// The least gap between one release and the next press.
inline constexpr std::uint64_t kReleaseGapUs = 10000;

struct KeyDown {
  Key key;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};
struct KeyUp {
  Key key;
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
struct Move {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool relative = false;
  friend bool operator==(const Move&, const Move&) = default;
};
struct ButtonDown {
  MouseButton button;
  friend bool operator==(const ButtonDown&, const ButtonDown&) = default;
};
struct ButtonUp {
  MouseButton button;
  friend bool operator==(const ButtonUp&, const ButtonUp&) = default;
};
// One character, as its UTF-8 bytes, typed as text rather than as a key.
struct Text {
  std::string character;
  friend bool operator==(const Text&, const Text&) = default;
};

using InputStep = std::variant<KeyDown, KeyUp, Move, ButtonDown, ButtonUp, Text>;

struct TimedStep {
  std::uint64_t at_us = 0;  // after the start of the plan
  InputStep step;
  friend bool operator==(const TimedStep&, const TimedStep&) = default;
};

struct InputPlan {
  std::vector<TimedStep> steps;  // non-decreasing at_us
  std::uint64_t total_us = 0;    // never less than the last step's at_us
  friend bool operator==(const InputPlan&, const InputPlan&) = default;
};

// Checks, per variant and in this order, returning the first failure:
//   KeyPress: no chord Empty; more than 16 TooMany (max 16); times 1-1000; interval_ms 0-60000;
//             hold_ms 10-60000.
//   MouseClick: clicks 1-100; interval_ms 0-60000; hold_ms 10-60000.
//   MouseMove: nothing.
//   TypeText: 1-500 characters (Unicode scalars) else TextLength; no character below U+0020 or in
//             U+007F-U+009F else ControlChar; char_interval_ms 0-1000.
//   Wait: ms 0-60000.
// Then, for every variant, the plan caps: PlanTooLong, then PlanTooManySteps.
[[nodiscard]] std::expected<void, InputActionError> validate_input_action(const InputAction& action);

// validate_input_action, then the expansion:
//   KeyPress: press n (n = 0, 1, ... over the chord list repeated `times` times) starts at n * pitch:
//             modifiers down in order and the key down at t; key up and modifiers up in reverse
//             order at t + hold. total = t + hold of the last press.
//   MouseClick: a Move (absolute) to the position at 0 when set; click k down at k * pitch and up at
//             k * pitch + hold. total = the last up.
//   MouseMove: one Move at 0; total 0.
//   TypeText: character i at i * char_interval; with `enter` Enter down at n * interval and up
//             40 ms later (the total); without, total = (n - 1) * interval.
//   Wait: no steps; total = ms.
[[nodiscard]] std::expected<InputPlan, InputActionError> build_input_plan(const InputAction& action);

}  // namespace qv::keys_inject
