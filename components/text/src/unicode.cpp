// qv/text/unicode.cpp - Unicode properties, case mapping and normalisation through ICU.
#include "qv/text/unicode.hpp"

#include <new>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include "qv/text/utf8.hpp"

namespace qv::text {
namespace {

// Wraps ICU behind the text component's own types. Questions about one code point go straight to
// ICU's property tables. Full case mapping and normalisation work on whole texts: ill-formed bytes
// are first replaced, ICU writes into a string through a byte sink, and the status is checked
// before the result is returned. The simple case mappings instead walk the text one code point at
// a time, so context and expansions play no part in them.
UChar32 icu_char(char32_t c) noexcept { return static_cast<UChar32>(c); }

// With ICU's data linked into the program, the only failure left to ICU here is memory.
void check(UErrorCode status) {
  if (U_FAILURE(status)) throw std::bad_alloc();
}

// ICU is given well-formed UTF-8 only, so every path treats ill-formed bytes the same way.
template <class Fn>
auto with_valid_utf8(std::string_view text, Fn&& fn) {
  // Well-formed text, the usual case, is passed on without a copy.
  if (is_valid_utf8(text)) return fn(text);
  const std::string valid = to_utf8_lossy(text);
  // The repaired string dies when this function returns, so fn must return an owning result and
  // not a view into its argument.
  return fn(std::string_view(valid));
}

icu::StringPiece piece(std::string_view text) {
  return {text.data(), static_cast<std::int32_t>(text.size())};
}

// The instances are shared singletons owned by ICU, so callers get a reference and must not delete
// it.
const icu::Normalizer2& normalizer(NormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = nullptr;
  switch (form) {
    case NormalForm::Nfc:
      instance = icu::Normalizer2::getNFCInstance(status);
      break;
    case NormalForm::Nfd:
      instance = icu::Normalizer2::getNFDInstance(status);
      break;
    case NormalForm::Nfkc:
      instance = icu::Normalizer2::getNFKCInstance(status);
      break;
  }
  // Must come before the dereference: on failure ICU leaves no usable instance.
  check(status);
  return *instance;
}

// Maps each code point to exactly one other. The byte length can still change, so the reserved
// size is just a starting guess.
template <class MapScalar>
std::string map_simple(std::string_view text, MapScalar map) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : code_points(text)) append_utf8(out, map(c));
  return out;
}

}  // namespace

GeneralCategory general_category(char32_t c) noexcept {
  // The cast to the ICU enum lets the cases use its names; the default covers unassigned code
  // points.
  switch (static_cast<UCharCategory>(u_charType(icu_char(c)))) {
    case U_UPPERCASE_LETTER:
      return GeneralCategory::UppercaseLetter;
    case U_LOWERCASE_LETTER:
      return GeneralCategory::LowercaseLetter;
    case U_TITLECASE_LETTER:
      return GeneralCategory::TitlecaseLetter;
    case U_MODIFIER_LETTER:
      return GeneralCategory::ModifierLetter;
    case U_OTHER_LETTER:
      return GeneralCategory::OtherLetter;
    case U_NON_SPACING_MARK:
      return GeneralCategory::NonspacingMark;
    case U_COMBINING_SPACING_MARK:
      return GeneralCategory::SpacingMark;
    case U_ENCLOSING_MARK:
      return GeneralCategory::EnclosingMark;
    case U_DECIMAL_DIGIT_NUMBER:
      return GeneralCategory::DecimalNumber;
    case U_LETTER_NUMBER:
      return GeneralCategory::LetterNumber;
    case U_OTHER_NUMBER:
      return GeneralCategory::OtherNumber;
    case U_CONNECTOR_PUNCTUATION:
      return GeneralCategory::ConnectorPunctuation;
    case U_DASH_PUNCTUATION:
      return GeneralCategory::DashPunctuation;
    case U_START_PUNCTUATION:
      return GeneralCategory::OpenPunctuation;
    case U_END_PUNCTUATION:
      return GeneralCategory::ClosePunctuation;
    case U_INITIAL_PUNCTUATION:
      return GeneralCategory::InitialPunctuation;
    case U_FINAL_PUNCTUATION:
      return GeneralCategory::FinalPunctuation;
    case U_OTHER_PUNCTUATION:
      return GeneralCategory::OtherPunctuation;
    case U_MATH_SYMBOL:
      return GeneralCategory::MathSymbol;
    case U_CURRENCY_SYMBOL:
      return GeneralCategory::CurrencySymbol;
    case U_MODIFIER_SYMBOL:
      return GeneralCategory::ModifierSymbol;
    case U_OTHER_SYMBOL:
      return GeneralCategory::OtherSymbol;
    case U_SPACE_SEPARATOR:
      return GeneralCategory::SpaceSeparator;
    case U_LINE_SEPARATOR:
      return GeneralCategory::LineSeparator;
    case U_PARAGRAPH_SEPARATOR:
      return GeneralCategory::ParagraphSeparator;
    case U_CONTROL_CHAR:
      return GeneralCategory::Control;
    case U_FORMAT_CHAR:
      return GeneralCategory::Format;
    case U_SURROGATE:
      return GeneralCategory::Surrogate;
    case U_PRIVATE_USE_CHAR:
      return GeneralCategory::PrivateUse;
    default:
      return GeneralCategory::Unassigned;
  }
}

// Tests the three mark categories (non-spacing, spacing, enclosing) with one mask.
bool is_mark(char32_t c) noexcept { return (U_GET_GC_MASK(icu_char(c)) & U_GC_M_MASK) != 0; }

// Covers decimal digits, letter numbers such as 'Ⅷ' and other numbers such as '½'.
bool is_numeric(char32_t c) noexcept { return (U_GET_GC_MASK(icu_char(c)) & U_GC_N_MASK) != 0; }

// Uses the Alphabetic property, which is wider than the letter categories: it also takes in letter
// numbers and many dependent vowel signs.
bool is_alphabetic(char32_t c) noexcept { return u_hasBinaryProperty(icu_char(c), UCHAR_ALPHABETIC) != 0; }

bool is_alphanumeric(char32_t c) noexcept { return is_alphabetic(c) || is_numeric(c); }

bool is_white_space(char32_t c) noexcept { return u_hasBinaryProperty(icu_char(c), UCHAR_WHITE_SPACE) != 0; }

// A property and not the category: 'ª' is lowercase although its category is OtherLetter.
// Characters without case are neither lowercase nor uppercase.
bool is_lowercase(char32_t c) noexcept { return u_hasBinaryProperty(icu_char(c), UCHAR_LOWERCASE) != 0; }

bool is_uppercase(char32_t c) noexcept { return u_hasBinaryProperty(icu_char(c), UCHAR_UPPERCASE) != 0; }

// True for characters shown as emoji by default. Digits and '#' can take part in emoji sequences
// but are not matched here.
bool is_emoji_presentation(char32_t c) noexcept {
  return u_hasBinaryProperty(icu_char(c), UCHAR_EMOJI_PRESENTATION) != 0;
}

char32_t simple_lower(char32_t c) noexcept { return static_cast<char32_t>(u_tolower(icu_char(c))); }

char32_t simple_upper(char32_t c) noexcept { return static_cast<char32_t>(u_toupper(icu_char(c))); }

// Finds the first and the last unit that is not white space in one forward pass and returns a view
// into the caller's buffer. For "  ab c " begin becomes 2 and end 6; the inner space is kept
// because the later 'c' moves end past it.
std::string_view trim(std::string_view text) noexcept {
  // text.size() stands for "nothing found yet"; it cannot clash with a real start, since offsets
  // in the loop are smaller.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (auto it = code_points(text).begin(); it.offset() < text.size(); ++it) {
    const DecodedScalar& unit = it.unit();
    // Ill-formed bytes count as content, so they are kept even at the edges.
    if (unit.valid && is_white_space(unit.scalar)) continue;
    if (begin == text.size()) begin = it.offset();
    end = it.offset() + unit.length;
  }
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

// Full lower-casing, which looks at context: a capital sigma at the end of a word becomes 'ς' and
// elsewhere 'σ'.
std::string to_lower(std::string_view text) {
  return with_valid_utf8(text, [](std::string_view valid) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(valid.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects ICU's root rules, so the result does not depend on the machine's
    // language; a null locale would select the default one.
    icu::CaseMap::utf8ToLower("", 0, piece(valid), sink, nullptr, status);
    check(status);
    return out;
  });
}

// Full upper-casing can lengthen the text: "straße" becomes "STRASSE". The capacity given to the
// sink is only a hint, so growth is fine.
std::string to_upper(std::string_view text) {
  return with_valid_utf8(text, [](std::string_view valid) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(valid.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0, piece(valid), sink, nullptr, status);
    check(status);
    return out;
  });
}

std::string to_lower_simple(std::string_view text) { return map_simple(text, simple_lower); }

// Unlike to_upper, this leaves 'ß' as it is, because its capital form "SS" is two code points.
std::string to_upper_simple(std::string_view text) { return map_simple(text, simple_upper); }

// For example, 'e' followed by U+0301 becomes the single 'é' under Nfc, and Nfkc also turns the
// ligature 'ﬁ' into "fi".
std::string normalize(std::string_view text, NormalForm form) {
  return with_valid_utf8(text, [form](std::string_view valid) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(valid.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer(form).normalizeUTF8(0, piece(valid), sink, nullptr, status);
    check(status);
    return out;
  });
}

bool is_normalized(std::string_view text, NormalForm form) {
  // Ill-formed text is never normalized: normalize() would replace its bad bytes and so change it.
  if (!is_valid_utf8(text)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized = normalizer(form).isNormalizedUTF8(piece(text), status) != 0;
  check(status);
  return normalized;
}

}  // namespace qv::text
