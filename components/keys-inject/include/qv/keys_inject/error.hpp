// qv/keys_inject/error.hpp - why a key combination text or an input action was refused.
//
// The key-combination reader reports the first six codes; `validate_input_action` reports Empty,
// TooMany and the codes from OutOfRange on. The code names are what the live-profile validator
// puts in its issues, so they are stable. A plan whose total duration or number of steps passes
// the caps of input_plan.hpp is refused with PlanTooLong or PlanTooManySteps.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::keys_inject {

// Values are only ever appended.
enum class Code : std::uint8_t {
  Empty,              // no chord at all
  EmptyPart,          // an empty chord, or an empty part between "+" signs
  UnrecognisedKey,    // a part that is no key name
  TooMany,            // more chords than allowed
  DuplicateModifier,  // a modifier given twice, or equal to the chord's key
  NotModifier,        // a key that is no modifier before the chord's last part
  OutOfRange,         // a numeric field outside its bounds
  TextLength,         // a text of no character or of too many
  ControlChar,        // a control character in a text
  PlanTooLong,        // the plan would last longer than kMaxPlanTotalMs
  PlanTooManySteps,   // the plan would hold more than kMaxPlanSteps steps
};

// Stable upper-case code: "KEYS_EMPTY", "KEYS_EMPTY_PART", "KEYS_UNKNOWN_KEY", "KEYS_TOO_MANY",
// "KEYS_DUP_MOD", "KEYS_NOT_MODIFIER", "KEYS_OUT_OF_RANGE", "KEYS_TEXT_LENGTH",
// "KEYS_TEXT_CONTROL_CHAR", "KEYS_PLAN_TOO_LONG", "KEYS_PLAN_TOO_MANY_STEPS".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct InputActionError {
  Code code = Code::Empty;
  // EmptyPart: the trimmed input holding the empty part; UnrecognisedKey: the part as written;
  // DuplicateModifier and NotModifier: the key's canonical name; OutOfRange: the field's name
  // ("times", "clicks", "interval_ms", "hold_ms", "char_interval_ms", "ms"). Empty otherwise.
  std::string text;
  // OutOfRange: the value; TextLength: the number of characters; PlanTooLong: the duration in
  // milliseconds (rounded up); PlanTooManySteps: the number of steps.
  std::uint32_t value = 0;
  // OutOfRange and TextLength: the bounds. TooMany, PlanTooLong, PlanTooManySteps: `max` is the cap.
  std::uint32_t min = 0;
  std::uint32_t max = 0;

  [[nodiscard]] static InputActionError empty();
  [[nodiscard]] static InputActionError empty_part(std::string_view input);
  [[nodiscard]] static InputActionError unrecognised_key(std::string_view name);
  [[nodiscard]] static InputActionError too_many(std::uint32_t max);
  [[nodiscard]] static InputActionError duplicate_modifier(std::string_view name);
  [[nodiscard]] static InputActionError not_modifier(std::string_view name);
  [[nodiscard]] static InputActionError out_of_range(std::string_view field, std::uint32_t value, std::uint32_t min,
                                                     std::uint32_t max);
  [[nodiscard]] static InputActionError text_length(std::uint32_t len, std::uint32_t min, std::uint32_t max);
  [[nodiscard]] static InputActionError control_char();
  [[nodiscard]] static InputActionError plan_too_long(std::uint32_t total_ms, std::uint32_t max_ms);
  [[nodiscard]] static InputActionError plan_too_many_steps(std::uint32_t steps, std::uint32_t max);

  // The display text and what it concerns: "tecla desconocida: Foo",
  // "valor fuera de rango: hold_ms 9 (10-60000)".
  [[nodiscard]] std::string message() const;

  friend bool operator==(const InputActionError&, const InputActionError&) = default;
};

// The name the live actions engine uses for the same type.
using InputError = InputActionError;

}  // namespace qv::keys_inject
