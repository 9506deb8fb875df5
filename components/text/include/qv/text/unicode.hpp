// qv/text/unicode.hpp - Unicode properties, trimming, case mapping and normalisation.
//
// Backed by ICU; the answers follow the Unicode version of the installed ICU, so callers test
// behaviour, never counts of characters. Texts are UTF-8; bytes that are not valid UTF-8 are read
// as `to_utf8_lossy` reads them, so each ill-formed unit becomes U+FFFD in a returned string. Case
// mapping is the locale-independent (root) mapping.
//
// Lives on: any thread (stateless).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::text {

// The Unicode general categories (Lu, Ll, Lt, ... Cn, in the standard's order).
enum class GeneralCategory : std::uint8_t {
  UppercaseLetter,
  LowercaseLetter,
  TitlecaseLetter,
  ModifierLetter,
  OtherLetter,
  NonspacingMark,
  SpacingMark,
  EnclosingMark,
  DecimalNumber,
  LetterNumber,
  OtherNumber,
  ConnectorPunctuation,
  DashPunctuation,
  OpenPunctuation,
  ClosePunctuation,
  InitialPunctuation,
  FinalPunctuation,
  OtherPunctuation,
  MathSymbol,
  CurrencySymbol,
  ModifierSymbol,
  OtherSymbol,
  SpaceSeparator,
  LineSeparator,
  ParagraphSeparator,
  Control,
  Format,
  Surrogate,
  PrivateUse,
  Unassigned,
};

[[nodiscard]] GeneralCategory general_category(char32_t c) noexcept;

// General category M (Mn, Mc, Me).
[[nodiscard]] bool is_mark(char32_t c) noexcept;
// General category N (Nd, Nl, No).
[[nodiscard]] bool is_numeric(char32_t c) noexcept;
// The Alphabetic property.
[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
// Alphabetic or numeric.
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;
// The White_Space property (tab to carriage return, space, U+0085, U+00A0, U+3000, ...).
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
// The Lowercase and Uppercase properties.
[[nodiscard]] bool is_lowercase(char32_t c) noexcept;
[[nodiscard]] bool is_uppercase(char32_t c) noexcept;
// The Emoji_Presentation property: shown as emoji without a variation selector.
[[nodiscard]] bool is_emoji_presentation(char32_t c) noexcept;

// Simple (one-to-one) case mapping of one scalar: U+0130 "İ" lowers to "i", "ß" stays "ß".
[[nodiscard]] char32_t simple_lower(char32_t c) noexcept;
[[nodiscard]] char32_t simple_upper(char32_t c) noexcept;

// The text without White_Space at either end, as a view into `text`. Ill-formed bytes are not white
// space and stay as they are.
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;

// Full case mapping: may change the length ("ß" uppers to "SS", "İ" lowers to "i" + U+0307) and
// looks at context (a final capital sigma lowers to "ς").
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

// Simple case mapping, scalar by scalar: keeps the number of scalars.
[[nodiscard]] std::string to_lower_simple(std::string_view text);
[[nodiscard]] std::string to_upper_simple(std::string_view text);

enum class NormalForm : std::uint8_t { Nfc, Nfd, Nfkc };

[[nodiscard]] std::string normalize(std::string_view text, NormalForm form);
// True when `normalize(text, form)` would return the text unchanged.
[[nodiscard]] bool is_normalized(std::string_view text, NormalForm form);

}  // namespace qv::text
