// orchestrator/planned_step.cpp - planning a rule's steps for one event.
#include "planned_step.hpp"

#include <algorithm>
#include <type_traits>

#include "qv/live_actions/profile_json.hpp"
#include "qv/live_actions/step_label.hpp"

namespace qv::live_actions::detail {
namespace {

constexpr std::size_t kSpeechLimit = 200;
constexpr std::size_t kTypingLimit = 500;

TtsPolicy policy_of(StepPolicy step, const CompiledProfile& profile) {
  switch (step) {
    case StepPolicy::Default:
      return profile.profile.tts_policy;
    case StepPolicy::Wait:
      return TtsPolicy::Wait;
    case StepPolicy::Interrupt:
      return TtsPolicy::Interrupt;
    case StepPolicy::Duck:
      return TtsPolicy::Duck;
  }
  return profile.profile.tts_policy;
}

}  // namespace

PlannedSteps plan_steps(const CompiledProfile& profile, const CompiledRule& rule,
                        const std::vector<Action>& filled_actions) {
  auto steps = std::make_shared<std::vector<PlannedStep>>();
  for (std::size_t i = 0; i < rule.steps.size(); ++i) {
    const CompiledStep& step = rule.steps[i];
    const Action* filled = i < filled_actions.size() ? &filled_actions[i] : nullptr;
    steps->push_back(std::visit(
        [&](const auto& kind) -> PlannedStep {
          using S = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<S, SaySpec>) {
            std::string text = kind.text;
            std::optional<std::string> label;
            if (step.has_variables && filled != nullptr) {
              text = action_text_param(filled->params, kSpeechLimit);
              label = say_label(text);
            }
            if (text.empty()) {
              return PlannedFailed{"LIVE_TTS_TEXT_EMPTY"};
            }
            return PlannedSpeak{std::move(text), kind.preset_id ? kind.preset_id : profile.profile.voice.preset_id,
                                policy_of(kind.policy, profile), std::move(label)};
          } else if constexpr (std::is_same_v<S, SoundSpec>) {
            return PlannedSound{kind.file, static_cast<float>(std::min<std::uint32_t>(kind.volume, 100)) / 100.0F,
                                policy_of(kind.policy, profile)};
          } else if constexpr (std::is_same_v<S, WaitSpec>) {
            return PlannedWait{kind.ms};
          } else {
            const auto* typing = std::get_if<keys_inject::TypeText>(&kind.action);
            if (typing != nullptr && step.has_variables && filled != nullptr) {
              keys_inject::TypeText action = *typing;
              action.text = action_text_param(filled->params, kTypingLimit);
              auto plan = keys_inject::build_input_plan(action);
              if (!plan) {
                return PlannedFailed{"LIVE_TEXT_EMPTY"};
              }
              return PlannedInput{std::make_shared<const keys_inject::InputPlan>(std::move(*plan)),
                                  type_label(action.text)};
            }
            if (!step.plan) {
              return PlannedFailed{"LIVE_INPUT_PLAN"};
            }
            return PlannedInput{step.plan, std::nullopt};
          }
        },
        step.action_spec.kind));
  }
  return steps;
}

void label_actions(ActivityEntry& entry, const std::vector<PlannedStep>& steps) {
  const std::size_t lines = std::min(entry.actions.size(), steps.size());
  for (std::size_t i = 0; i < lines; ++i) {
    std::visit(
        [&](const auto& step) {
          if constexpr (requires { step.label; }) {
            if (step.label) entry.actions[i].label = *step.label;
          }
        },
        steps[i]);
  }
}

}  // namespace qv::live_actions::detail
