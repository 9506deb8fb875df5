// qv/live_actions/compile.cpp - strict compilation of a parsed profile.
#include "qv/live_actions/compile.hpp"

#include <algorithm>
#include <utility>

#include "qv/live_actions/placeholders.hpp"
#include "qv/live_actions/validate.hpp"
#include "qv/text/unicode.hpp"
#include "saturating.hpp"

namespace qv::live_actions {
namespace {

RepeatBasis basis_of(const Trigger& trigger) {
  switch (trigger.type()) {
    case TriggerType::Gift:
    case TriggerType::AnyGift: return RepeatBasis::GiftUnits;
    case TriggerType::LikesEveryN: return RepeatBasis::LikeSteps;
    default: return RepeatBasis::Single;
  }
}

// The text of a Say step or a typing action, if the step has one.
std::string* step_text(ActionSpec& action_spec) {
  if (auto* say = std::get_if<SaySpec>(&action_spec.kind)) return &say->text;
  if (auto* input = std::get_if<InputSpec>(&action_spec.kind)) {
    if (auto* type = std::get_if<keys_inject::TypeText>(&input->action)) return &type->text;
  }
  return nullptr;
}

std::vector<std::vector<std::size_t>> stages_of(const std::vector<ActionSpec>& action_specs) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < action_specs.size(); ++i) {
    if (groups.empty() || !action_specs[i].with_previous) groups.emplace_back();
    groups.back().push_back(i);
  }
  return groups;
}

template <class T>
void add_unique(std::vector<T>& list, T item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

struct Preloads {
  std::vector<SoundPreload> sounds;
  std::vector<PreparedPhrase> phrases;
};

CompiledRule compile_rule(const LocalRule& rule, std::vector<ActionSpec> action_specs,
                          const std::optional<std::string>& profile_preset, Preloads& preloads) {
  CompiledRule out;
  out.rule_id = rule.rule_id;
  out.name = rule.name;
  for (ActionSpec& action_spec : action_specs) {
    if (std::string* text = step_text(action_spec)) *text = normalize_placeholders(*text);
  }
  out.groups = stages_of(action_specs);
  for (std::size_t i = 0; i < action_specs.size(); ++i) {
    CompiledStep step;
    step.action_spec = std::move(action_specs[i]);
    out.labels.push_back(step_label(step.action_spec, rule.actions.at(i)));
    if (const std::string* text = step_text(step.action_spec)) step.has_variables = text->find("{{") != std::string::npos;
    if (const auto* input = std::get_if<InputSpec>(&step.action_spec.kind); input != nullptr && !step.has_variables) {
      if (auto plan = keys_inject::build_input_plan(input->action)) {
        step.plan = std::make_shared<const keys_inject::InputPlan>(std::move(*plan));
      }
    }
    if (const auto* sound = std::get_if<SoundSpec>(&step.action_spec.kind)) {
      const float gain = static_cast<float>(std::min<std::uint32_t>(sound->volume, 100)) / 100.0F;
      add_unique(preloads.sounds, SoundPreload{sound->file, gain});
    }
    if (const auto* say = std::get_if<SaySpec>(&step.action_spec.kind); say != nullptr && !step.has_variables) {
      add_unique(preloads.phrases, PreparedPhrase{say->text, say->preset_id ? say->preset_id : profile_preset});
    }
    out.steps.push_back(std::move(step));
  }
  out.repeat_basis = basis_of(rule.trigger);
  out.repeat_mode = rule.repeat.mode;
  out.repeat_max = rule.repeat.max;
  out.user_cooldown_ms = std::uint64_t{rule.cooldown_user_seconds} * 1000;
  out.audience = rule.audience;
  return out;
}

bool is_invalid(const std::vector<InvalidRule>& invalid, std::size_t index) {
  return std::any_of(invalid.begin(), invalid.end(), [&](const InvalidRule& rule) { return rule.index == index; });
}

}  // namespace

std::expected<CompiledProfile, std::vector<Issue>> compile_profile(LiveProfile profile) {
  Validation validation = validate_profile(profile);

  std::map<std::size_t, std::vector<Issue>> groups;
  for (Issue& issue : validation.issues) {
    const auto index = rule_index_of_path(issue.path);
    if (!index) return std::unexpected(std::move(validation.issues));
    groups[*index].push_back(issue);
  }

  CompiledProfile out;
  for (auto& [index, issues] : groups) {
    InvalidRule invalid;
    invalid.index = index;
    if (index < profile.rules.size()) {
      invalid.rule_id = profile.rules[index].rule_id;
      invalid.enabled = profile.rules[index].enabled;
    }
    invalid.issues = std::move(issues);
    out.invalid_rules.push_back(std::move(invalid));
  }

  Preloads preloads;
  for (std::size_t i = 0; i < profile.rules.size(); ++i) {
    if (groups.contains(i)) continue;
    auto rule = std::make_shared<const CompiledRule>(
        compile_rule(profile.rules[i], std::move(validation.action_specs[i]), profile.voice.preset_id, preloads));
    out.rules.insert_or_assign(rule->rule_id, std::move(rule));
  }
  out.sounds = std::move(preloads.sounds);
  out.phrases = std::move(preloads.phrases);

  out.config.schema = std::string(kConfigSchema);
  out.config.game_id = profile.profile_id;
  out.config.config_version = profile.profile_version;
  out.config.rules = config_rules(profile.rules, out.invalid_rules);
  out.target.kind = profile.input.target.kind;
  if (out.target.kind != TargetKind::Any) out.target.value = std::string(text::trim(profile.input.target.value));
  out.profile = std::move(profile);
  return out;
}

std::vector<Rule> config_rules(const std::vector<LocalRule>& rules, const std::vector<InvalidRule>& invalid) {
  std::vector<Rule> out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (is_invalid(invalid, i)) continue;
    Rule rule = rules[i].as_rule();
    for (Action& action : rule.actions) {
      if (action.action_key != "tts.say" && action.action_key != "text.type") continue;
      const auto text = action.params.find("text");
      if (text == action.params.end() || text->second.text() == nullptr) continue;
      text->second.value = normalize_placeholders(*text->second.text());
    }
    out.push_back(std::move(rule));
  }
  return out;
}

std::vector<Rule> cooling_shadow_rules(const std::vector<Rule>& rules, const RuleCooldowns& last_fired_ms,
                                       std::int64_t now_ms) {
  std::vector<Rule> out;
  for (const Rule& rule : rules) {
    if (!rule.enabled || rule.cooldown_seconds == 0) continue;
    const auto last = last_fired_ms.find(rule.rule_id);
    if (last == last_fired_ms.end()) continue;
    if (saturating_sub(now_ms, last->second) >= std::int64_t{rule.cooldown_seconds} * 1000) continue;
    Rule shadow;
    shadow.rule_id = rule.rule_id;
    shadow.enabled = true;
    shadow.priority = rule.priority;
    shadow.trigger = rule.trigger;
    shadow.actions.push_back(Action{});
    out.push_back(std::move(shadow));
  }
  return out;
}

}  // namespace qv::live_actions
