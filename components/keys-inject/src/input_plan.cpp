// qv/keys_inject/input_plan.cpp - expanding a checked input action into its timed steps.
#include "qv/keys_inject/input_plan.hpp"

#include <algorithm>
#include <ranges>

#include "plan_shape.hpp"
#include "qv/text/utf8.hpp"

namespace qv::keys_inject {
namespace {

// Expands an input action into steps stamped in microseconds from the plan's start. The action is
// validated first, its expected step count sizes the vector, and a visitor with one overload per
// action kind appends the steps and sets the total. A final stable sort puts them in time order
// for the worker.
constexpr std::uint64_t kUsPerMs = 1000;

class Expander {
 public:
  explicit Expander(std::uint64_t expected_steps) { plan_.steps.reserve(expected_steps); }

  void add(std::uint64_t at_us, InputStep step) { plan_.steps.push_back({at_us, std::move(step)}); }

  void operator()(const KeyPress& a) {
    const std::uint64_t hold = std::uint64_t{a.hold_ms} * kUsPerMs;
    const std::uint64_t pitch = detail::pitch_us(a.interval_ms, a.hold_ms);
    std::uint64_t t = 0;
    for (std::uint32_t round = 0; round < a.times; ++round) {
      for (const KeyChord& chord : a.keys) {
        // Modifiers go down before the key and come up after it in reverse, at equal times: ctrl+c
        // held 30 ms gives ctrl down and c down at 0, then c up and ctrl up at 30000.
        for (Key modifier : chord.modifiers) add(t, KeyDown{modifier});
        add(t, KeyDown{chord.key});
        add(t + hold, KeyUp{chord.key});
        for (Key modifier : std::views::reverse(chord.modifiers)) add(t + hold, KeyUp{modifier});
        // Overwritten for each chord, so the total ends at the last release without the trailing
        // pitch.
        plan_.total_us = t + hold;
        t += pitch;
      }
    }
  }

  void operator()(const MouseClick& a) {
    const std::uint64_t hold = std::uint64_t{a.hold_ms} * kUsPerMs;
    const std::uint64_t pitch = detail::pitch_us(a.interval_ms, a.hold_ms);
    if (a.position) add(0, Move{a.position->x, a.position->y, false});
    for (std::uint32_t k = 0; k < a.clicks; ++k) {
      add(k * pitch, ButtonDown{a.button});
      add(k * pitch + hold, ButtonUp{a.button});
      plan_.total_us = k * pitch + hold;
    }
  }

  void operator()(const MouseMove& a) { add(0, Move{a.x, a.y, a.relative}); }

  void operator()(const TypeText& a) {
    const std::uint64_t step = std::uint64_t{a.char_interval_ms} * kUsPerMs;
    std::uint64_t n = 0;
    for (char32_t c : qv::text::code_points(a.text)) {
      std::string character;
      qv::text::append_utf8(character, c);
      add(n * step, Text{std::move(character)});
      ++n;
    }
    // For "ab" at 10 ms the texts fall at 0 and 10000; Enter would go down at 20000, one interval
    // after the last character, while without it the total is 10000.
    if (a.enter) {
      add(n * step, KeyDown{Key::Enter});
      add(n * step + kEnterHoldUs, KeyUp{Key::Enter});
      plan_.total_us = n * step + kEnterHoldUs;
    } else {
      plan_.total_us = (n - 1) * step;
    }
  }

  // No steps are added: the total alone carries the wait.
  void operator()(const Wait& a) { plan_.total_us = std::uint64_t{a.ms} * kUsPerMs; }

  InputPlan finish() && {
    // Stability matters because many steps share a time; an unstable sort could put a key before
    // its modifier.
    std::ranges::stable_sort(plan_.steps, {}, &TimedStep::at_us);
    if (!plan_.steps.empty()) plan_.total_us = std::max(plan_.total_us, plan_.steps.back().at_us);
    return std::move(plan_);
  }

 private:
  InputPlan plan_;
};

}  // namespace

std::expected<InputPlan, InputActionError> build_input_plan(const InputAction& action) {
  if (auto valid = validate_input_action(action); !valid) return std::unexpected(std::move(valid.error()));
  Expander expander(detail::plan_shape(action).steps);
  std::visit(expander, action);
  return std::move(expander).finish();
}

}  // namespace qv::keys_inject
