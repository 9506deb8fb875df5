// qv/live_actions/compiled_profile.hpp - the runnable form of a live profile.
//
// The compiler turns every valid rule into a `CompiledRule` (steps, stages, ready input plans,
// display texts, cooldown and repetition settings) and the profile's rules into a "config/v1"
// rule set that the matcher runs. Rules with problems are left out and listed in
// `invalid_rules` with their issues. Once built, a compiled profile is read-only and shared.
//
// Lives on: any thread (immutable once built; share it as std::shared_ptr<const CompiledProfile>).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/keys_inject/input_plan.hpp"
#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/issue.hpp"
#include "qv/live_actions/profile.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/step_label.hpp"

namespace qv::live_actions {

inline constexpr std::string_view kConfigSchema = "config/v1";

// What the units of one firing count.
enum class RepeatBasis : std::uint8_t {
  GiftUnits,  // gift and any_gift triggers: the gifts the event adds
  LikeSteps,  // likes_every_n: the multiples of n the like total passed
  Single,     // every other trigger: 1
};

struct CompiledStep {
  ActionSpec action_spec;  // texts of Say and typing steps have their placeholders normalised
  // Built once for input steps without template variables whose plan could be built.
  std::shared_ptr<const keys_inject::InputPlan> plan;
  // A Say or typing step whose text holds "{{": filled from the event, its plan built, when it runs.
  bool has_variables = false;
};

struct CompiledRule {
  std::string rule_id;
  std::string name;
  std::vector<CompiledStep> steps;
  // Stages of step indices that start together; a step with `with_previous` joins the stage before.
  std::vector<std::vector<std::size_t>> groups;
  std::vector<StepLabel> labels;  // one per step
  RepeatBasis repeat_basis = RepeatBasis::Single;
  RepeatMode repeat_mode = RepeatMode::PerUnit;
  std::uint32_t repeat_max = 0;
  std::uint64_t user_cooldown_ms = 0;
  std::vector<AudienceRole> audience;
};

struct TargetApp {
  TargetKind kind = TargetKind::Any;
  std::string value;  // trimmed; empty for Any
  friend bool operator==(const TargetApp&, const TargetApp&) = default;
};

struct InvalidRule {
  std::string rule_id;  // empty when the index lies beyond the rules
  bool enabled = true;
  std::size_t index = 0;  // position in the document
  std::vector<Issue> issues;
  friend bool operator==(const InvalidRule&, const InvalidRule&) = default;
};

// A rule element the reader could not read, kept as it was so that a writer can preserve it.
struct UnreadableRule {
  std::size_t index = 0;
  json::Value value;
  friend bool operator==(const UnreadableRule&, const UnreadableRule&) = default;
};

struct SoundPreload {
  std::string file;  // trimmed absolute path
  float gain = 1.0F;  // min(volume, 100) / 100
  friend bool operator==(const SoundPreload&, const SoundPreload&) = default;
};

struct PreparedPhrase {
  std::string text;  // a Say text without template variables
  std::optional<std::string> preset;  // the step's preset, else the profile's, else none
  friend bool operator==(const PreparedPhrase&, const PreparedPhrase&) = default;
};

struct CompiledProfile {
  TargetApp target;
  LiveProfile profile;  // kept whole: input, voice, tts_policy and global_cooldown_ms are read at run time
  GameConfig config;    // every rule but the invalid ones, document order, disabled ones included
  std::unordered_map<std::string, std::shared_ptr<const CompiledRule>> rules;  // by rule id
  std::vector<SoundPreload> sounds;
  std::vector<PreparedPhrase> phrases;
  std::vector<InvalidRule> invalid_rules;  // by index
  std::vector<UnreadableRule> unreadable_rules;
};

}  // namespace qv::live_actions
