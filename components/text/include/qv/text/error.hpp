// qv/text/error.hpp - errors of the text component.
//
// Every reader in this component that can meet bad input (Base64, hex, UUID text, RFC 3339 time)
// fails with one of these values. The detail names the position or the rule that failed and never
// repeats the input, which may be a token.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::text {

// Values are only ever appended.
enum class Code : std::uint8_t {
  InvalidBase64,
  InvalidHex,
  InvalidUuid,
  InvalidTime,
};

// Stable upper-case code: "TEXT_INVALID_BASE64", "TEXT_INVALID_HEX", "TEXT_INVALID_UUID",
// "TEXT_INVALID_TIME".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  // What failed, in Spanish ("carácter no válido en la posición 4"); may be empty.
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::text
