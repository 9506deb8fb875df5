// qv/live_actions/step_label.hpp - the short Spanish text that names a step in activity views.
//
// "Decir «Hola {{nickname}}»", "Sonido «aplausos.wav»", "CTRL+F5 ×2", "Clic derecho en (100, 200)",
// "Mover el mouse (+0, -5)", "Escribir «gg»", "Esperar 500 ms". Speech and typing labels are made
// after placeholder normalisation, so they show the canonical names.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

// Stored with a step's label; values are only ever appended.
enum class StepKind : std::uint8_t { Say, Keys, Mouse, Type, Wait, Sound };

// "say", "keys", "mouse", "type", "wait", "sound".
[[nodiscard]] std::string_view as_str(StepKind kind) noexcept;

struct StepLabel {
  StepKind kind = StepKind::Wait;
  std::string text;
  friend bool operator==(const StepLabel&, const StepLabel&) = default;
};

// "«" + the first 40 characters + "…" when there were more + "»".
[[nodiscard]] std::string quote_snippet(std::string_view text);
// " ×<count>" for a count above 1, else empty.
[[nodiscard]] std::string times_suffix(std::uint64_t count);
[[nodiscard]] std::string say_label(std::string_view text);
[[nodiscard]] std::string type_label(std::string_view text);

// The label of a step; `action` is the rule's action the checked step came from (a key press shows its
// raw "keys" parameter, trimmed and upper-cased).
[[nodiscard]] StepLabel step_label(const ActionSpec& action_spec, const Action& action);

}  // namespace qv::live_actions
