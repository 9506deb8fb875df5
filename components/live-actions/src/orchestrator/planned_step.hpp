// orchestrator/planned_step.hpp - a rule's steps made ready for one event.
//
// Planning fills template variables, picks presets and policies and builds the input plans of
// typing steps with variables, once per firing; every run of the firing shares the result.
//
// Lives on: the "live-plan" thread (immutable once made).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/keys_inject/input_plan.hpp"
#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/journal.hpp"
#include "qv/live_actions/matching.hpp"

namespace qv::live_actions::detail {

struct PlannedSpeak {
  std::string text;
  std::optional<std::string> preset;
  TtsPolicy policy = TtsPolicy::Wait;
  // The display text rebuilt from the filled-in text; none when the compiled one stands.
  std::optional<std::string> label;
};
struct PlannedSound {
  std::string path;
  float volume = 1.0F;
  TtsPolicy policy = TtsPolicy::Wait;
};
struct PlannedInput {
  std::shared_ptr<const keys_inject::InputPlan> plan;
  std::optional<std::string> label;
};
struct PlannedWait {
  std::uint32_t ms = 0;
};
struct PlannedFailed {
  std::string code;
};

using PlannedStep = std::variant<PlannedSpeak, PlannedSound, PlannedInput, PlannedWait, PlannedFailed>;
using PlannedSteps = std::shared_ptr<const std::vector<PlannedStep>>;

// `filled_actions` are the rule's actions with the event's values in their texts (one per step).
[[nodiscard]] PlannedSteps plan_steps(const CompiledProfile& profile, const CompiledRule& rule,
                                      const std::vector<Action>& filled_actions);

// Puts the display texts rebuilt at planning into a run's journal lines (one line per step).
void label_actions(ActivityEntry& entry, const std::vector<PlannedStep>& steps);

}  // namespace qv::live_actions::detail
