// qv/live_actions/validated_action.hpp - the typed form of one action that passed validation.
//
// The validator turns each acceptable `Action` of a rule into an `ActionSpec`; the compiler turns
// them into runnable steps. Keyboard and mouse actions carry the input component's own
// `InputAction`, so a compiled input step is always one the input backend accepts.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qv/keys_inject/input_action.hpp"

namespace qv::live_actions {

// What a speech or sound step does while the chat reader speaks; Default follows the profile's
// `tts_policy`.
enum class StepPolicy : std::uint8_t { Default, Wait, Interrupt, Duck };

struct SaySpec {
  std::string text;                      // 1..200 characters, as written
  std::optional<std::string> preset_id;  // trimmed; none when blank
  StepPolicy policy = StepPolicy::Default;
  friend bool operator==(const SaySpec&, const SaySpec&) = default;
};

struct SoundSpec {
  std::string file;  // trimmed absolute path
  std::uint32_t volume = 80;  // 0..100
  StepPolicy policy = StepPolicy::Default;
  friend bool operator==(const SoundSpec&, const SoundSpec&) = default;
};

// A key press, click, pointer move or typing (never the input component's Wait).
struct InputSpec {
  keys_inject::InputAction action;
  friend bool operator==(const InputSpec&, const InputSpec&) = default;
};

struct WaitSpec {
  std::uint32_t ms = 0;
  friend bool operator==(const WaitSpec&, const WaitSpec&) = default;
};

struct ActionSpec {
  using Kind = std::variant<SaySpec, SoundSpec, InputSpec, WaitSpec>;

  Kind kind;
  bool with_previous = false;  // starts together with the step before it
  friend bool operator==(const ActionSpec&, const ActionSpec&) = default;
};

}  // namespace qv::live_actions
