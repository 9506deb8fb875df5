// qv/keys_inject/error.cpp - code names, Spanish texts and constructors of input action errors.
#include "qv/keys_inject/error.hpp"

#include <fmt/format.h>

namespace qv::keys_inject {

// Turns each input action error into a stable code name, a Spanish phrase and a full message. The
// constructors all fill the same five fields in the order code, text, value, minimum and maximum,
// leaving the unused ones empty or zero. The message function starts from the phrase and then
// picks by code which of those fields to append, so a constructor and its case there must agree on
// what each field holds.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Empty:
      return "KEYS_EMPTY";
    case Code::EmptyPart:
      return "KEYS_EMPTY_PART";
    case Code::UnrecognisedKey:
      return "KEYS_UNKNOWN_KEY";
    case Code::TooMany:
      return "KEYS_TOO_MANY";
    case Code::DuplicateModifier:
      return "KEYS_DUP_MOD";
    case Code::NotModifier:
      return "KEYS_NOT_MODIFIER";
    case Code::OutOfRange:
      return "KEYS_OUT_OF_RANGE";
    case Code::TextLength:
      return "KEYS_TEXT_LENGTH";
    case Code::ControlChar:
      return "KEYS_TEXT_CONTROL_CHAR";
    case Code::PlanTooLong:
      return "KEYS_PLAN_TOO_LONG";
    case Code::PlanTooManySteps:
      return "KEYS_PLAN_TOO_MANY_STEPS";
  }
  // Reached only by a value outside the listed enumerators, for example one cast from an integer.
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a code added without a name.
  return "KEYS_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Empty:
      return "no se indicó ninguna tecla";
    case Code::EmptyPart:
      return "hay una parte vacía en las teclas";
    case Code::UnrecognisedKey:
      return "tecla desconocida";
    case Code::TooMany:
      return "demasiadas combinaciones de teclas";
    case Code::DuplicateModifier:
      return "modificador repetido";
    case Code::NotModifier:
      return "la tecla no es un modificador";
    case Code::OutOfRange:
      return "valor fuera de rango";
    case Code::TextLength:
      return "longitud de texto no válida";
    case Code::ControlChar:
      return "el texto contiene caracteres de control";
    case Code::PlanTooLong:
      return "la acción duraría demasiado";
    case Code::PlanTooManySteps:
      return "la acción tendría demasiados pasos";
  }
  return "acción de entrada no válida";
}

InputActionError InputActionError::empty() { return {Code::Empty, {}, 0, 0, 0}; }

// The view is copied into the error, so the error stays valid after the caller's text is gone.
InputActionError InputActionError::empty_part(std::string_view input) {
  return {Code::EmptyPart, std::string(input), 0, 0, 0};
}

InputActionError InputActionError::unrecognised_key(std::string_view name) {
  return {Code::UnrecognisedKey, std::string(name), 0, 0, 0};
}

// The limit goes in the last field, where the message reads it: 16 gives "demasiadas combinaciones
// de teclas (máximo 16)".
InputActionError InputActionError::too_many(std::uint32_t max) { return {Code::TooMany, {}, 0, 0, max}; }

InputActionError InputActionError::duplicate_modifier(std::string_view name) {
  return {Code::DuplicateModifier, std::string(name), 0, 0, 0};
}

InputActionError InputActionError::not_modifier(std::string_view name) {
  return {Code::NotModifier, std::string(name), 0, 0, 0};
}

// The text field carries the field's name here, not user input: field "x" with value 70 and bounds
// 1 and 50 reads "valor fuera de rango: x 70 (1-50)".
InputActionError InputActionError::out_of_range(std::string_view field, std::uint32_t value, std::uint32_t min,
                                                std::uint32_t max) {
  return {Code::OutOfRange, std::string(field), value, min, max};
}

InputActionError InputActionError::text_length(std::uint32_t len, std::uint32_t min, std::uint32_t max) {
  return {Code::TextLength, {}, len, min, max};
}

InputActionError InputActionError::control_char() { return {Code::ControlChar, {}, 0, 0, 0}; }

// The minimum of 0 is only a filler, since the message prints the total and the maximum alone.
InputActionError InputActionError::plan_too_long(std::uint32_t total_ms, std::uint32_t max_ms) {
  return {Code::PlanTooLong, {}, total_ms, 0, max_ms};
}

InputActionError InputActionError::plan_too_many_steps(std::uint32_t steps, std::uint32_t max) {
  return {Code::PlanTooManySteps, {}, steps, 0, max};
}

std::string InputActionError::message() const {
  const std::string_view head = display_text(code);
  switch (code) {
    case Code::EmptyPart:
    case Code::UnrecognisedKey:
    case Code::DuplicateModifier:
    case Code::NotModifier:
      return fmt::format("{}: {}", head, text);
    case Code::TooMany:
      return fmt::format("{} (máximo {})", head, max);
    case Code::OutOfRange:
      return fmt::format("{}: {} {} ({}-{})", head, text, value, min, max);
    case Code::TextLength:
      return fmt::format("{}: {} caracteres ({}-{})", head, value, min, max);
    case Code::PlanTooLong:
      return fmt::format("{}: {} ms (máximo {} ms)", head, value, max);
    case Code::PlanTooManySteps:
      return fmt::format("{}: {} (máximo {})", head, value, max);
    // These two codes carry no details, so they leave the switch and return the bare phrase.
    case Code::Empty:
    case Code::ControlChar:
      break;
  }
  return std::string(head);
}

}  // namespace qv::keys_inject
