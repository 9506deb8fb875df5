// qv/voice_chat/unicode.hpp - UTF-8 stepping and the Unicode properties the chat reader uses.
//
// A thin layer over ICU so that no other file of the component includes ICU headers. Invalid
// UTF-8 bytes decode as U+FFFD one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_chat::uni {

struct Decoded {
  char32_t cp;
  std::size_t size;  // bytes taken from the input
};

// The code point at `offset` (which must be < text.size()).
[[nodiscard]] inline Decoded decode(std::string_view text, std::size_t offset) {
  const auto b0 = static_cast<unsigned char>(text[offset]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = text.size() - offset;
  auto cont = [&](std::size_t i) {
    return i < left && (static_cast<unsigned char>(text[offset + i]) & 0xC0) == 0x80;
  };
  auto bits = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[offset + i]) & 0x3F); };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) return {((b0 & 0x1FU) << 6) | bits(1), 2};
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const char32_t cp = ((b0 & 0x0FU) << 12) | (bits(1) << 6) | bits(2);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = ((b0 & 0x07U) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {0xFFFD, 1};
}

// Appends the UTF-8 form of a code point.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

[[nodiscard]] inline std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

[[nodiscard]] inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
[[nodiscard]] inline bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }

[[nodiscard]] bool is_white_space(char32_t c);   // White_Space
[[nodiscard]] bool is_alphabetic(char32_t c);    // Alphabetic
[[nodiscard]] bool is_numeric(char32_t c);       // general category Nd, Nl or No
[[nodiscard]] bool is_mark(char32_t c);          // general category Mn, Mc or Me
[[nodiscard]] bool is_uppercase(char32_t c);     // Uppercase
[[nodiscard]] bool is_lowercase(char32_t c);     // Lowercase
[[nodiscard]] inline bool is_alphanumeric(char32_t c) { return is_ascii_alnum(c) || is_alphabetic(c) || is_numeric(c); }

// Letters as the reader counts them: ASCII letters and alphabetic characters from U+00AA up.
[[nodiscard]] inline bool is_reader_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && is_alphabetic(c)); }
// Digits as the reader counts them: ASCII digits and numeric characters from U+00B2 up.
[[nodiscard]] inline bool is_reader_digit(char32_t c) { return is_ascii_digit(c) || (c >= 0xB2 && is_numeric(c)); }
// A letter or digit the reader reads as part of a word.
[[nodiscard]] inline bool is_word_char(char32_t c) { return is_reader_letter(c) || is_reader_digit(c); }

// Full lower-case mapping of one code point (one to three code points), appended as UTF-8.
void append_lower(std::string& out, char32_t c);
// Full upper-case mapping, appended as UTF-8.
void append_upper(std::string& out, char32_t c);
// First code point of the full lower-case mapping.
[[nodiscard]] char32_t first_lower(char32_t c);

// NFKC form of one code point, as UTF-8.
[[nodiscard]] std::string nfkc_char(char32_t c);
// NFKC form of a text; returns false (and leaves `out` alone) when the text already is NFKC.
bool nfkc_if_needed(std::string_view text, std::string& out);
// First code point of the canonical decomposition (the code point itself when it has none).
[[nodiscard]] char32_t canonical_first(char32_t c);
// Lower-case, canonically decomposed, combining marks removed; appended as UTF-8.
void append_key_form(std::string& out, std::string_view word);

// Trims Unicode white space at both ends.
[[nodiscard]] std::string_view trim(std::string_view text);

// A run of characters without Unicode white space, and the offset where it starts.
struct Word {
  std::string_view text;
  std::size_t start;
};
// The next word at or after `at`, which then points just past it; none when only white space is
// left.
[[nodiscard]] std::optional<Word> next_word(std::string_view text, std::size_t& at);

}  // namespace qv::voice_chat::uni
