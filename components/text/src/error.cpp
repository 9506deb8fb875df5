// qv/text/error.cpp - code names and Spanish texts of the text component's errors.
#include "qv/text/error.hpp"

namespace qv::text {

// Gives an error code two fixed texts, one for programs and one for people, and builds the full
// message from the second. Both lookups return views of string literals, so the views stay valid
// for the whole run.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::InvalidBase64:
      return "TEXT_INVALID_BASE64";
    case Code::InvalidHex:
      return "TEXT_INVALID_HEX";
    case Code::InvalidUuid:
      return "TEXT_INVALID_UUID";
    case Code::InvalidTime:
      return "TEXT_INVALID_TIME";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer.
  return "TEXT_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::InvalidBase64:
      return "texto Base64 no válido";
    case Code::InvalidHex:
      return "texto hexadecimal no válido";
    case Code::InvalidUuid:
      return "UUID no válido";
    case Code::InvalidTime:
      return "instante no válido";
  }
  return "error de texto desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::text
