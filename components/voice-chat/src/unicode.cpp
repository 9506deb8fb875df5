// qv/voice_chat/unicode.cpp - Unicode properties, case mapping and normalisation through ICU.
#include "unicode.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <array>

namespace qv::voice_chat::uni {
namespace {

// Wraps ICU behind functions that take and return UTF-8 or single code points. Case mapping goes
// through append_case one code point at a time, and normalisation goes through the shared nfkc and
// nfd instances, which are null if ICU cannot load them. Callers test for null and fall back to
// the unchanged input, so an ICU failure never reaches the reader as an error. append_key_form
// joins both halves to make spellings comparable.
const icu::Normalizer2* nfkc() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFKCInstance(status);
}

const icu::Normalizer2* nfd() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFDInstance(status);
}

// The index counts UTF-16 units, so a code point from U+10000 up moves it by two.
void append_unicode_string(std::string& out, const icu::UnicodeString& s) {
  for (std::int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    append_utf8(out, static_cast<char32_t>(c));
    i += c >= 0x10000 ? 2 : 1;
  }
}

// The result may be longer than the input, such as "SS" for an upper-cased ß, so it is appended as
// a string. If ICU reports a failure, the character itself is appended.
template <typename Map>
void append_case(std::string& out, char32_t c, Map map) {
  std::array<UChar, 2> source{};
  std::int32_t length = 1;
  if (c >= 0x10000) {
    // Surrogate pair: 0xD7C0 is 0xD800 less 0x10000 >> 10. For U+10400 this gives 0xD7C0 + 0x41 =
    // 0xD801, and the low half is 0xDC00.
    source[0] = static_cast<UChar>(0xD7C0 + (c >> 10));
    source[1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
    length = 2;
  } else {
    source[0] = static_cast<UChar>(c);
  }
  std::array<UChar, 8> mapped{};
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale selects the root rules, so the result does not depend on the machine's
  // language.
  const std::int32_t n = map(mapped.data(), 8, source.data(), length, "", &status);
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return;
  }
  const icu::UnicodeString result(mapped.data(), n);
  append_unicode_string(out, result);
}

}  // namespace

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }
bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)) != 0; }
// Wider than decimal digits: ½ and the Roman numeral characters count too.
bool is_numeric(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}
bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }
bool is_uppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; }
bool is_lowercase(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; }

// ASCII skips ICU. Each code point is mapped without its neighbours, so Σ gives σ even at the end
// of a word.
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return;
  }
  append_case(out, c, u_strToLower);
}

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    return;
  }
  append_case(out, c, u_strToUpper);
}

// The full mapping can hold several code points: İ becomes i plus a combining dot, and only the i
// is returned.
char32_t first_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  std::string lower;
  append_lower(lower, c);
  return decode(lower, 0).cp;
}

// Returns a string because one character can become several, as the ligature ﬁ becomes "fi".
std::string nfkc_char(char32_t c) {
  std::string out;
  const icu::Normalizer2* n = nfkc();
  if (n == nullptr) {
    append_utf8(out, c);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString normal = n->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return out;
  }
  append_unicode_string(out, normal);
  return out;
}

// False also covers a missing normalizer or an ICU failure, so on false the caller goes on with
// the original text.
bool nfkc_if_needed(std::string_view text, std::string& out) {
  const icu::Normalizer2* n = nfkc();
  if (n == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (n->isNormalized(source, status) || U_FAILURE(status)) return false;
  status = U_ZERO_ERROR;
  const icu::UnicodeString normal = n->normalize(source, status);
  if (U_FAILURE(status)) return false;
  out.clear();
  normal.toUTF8String(out);
  return true;
}

// é gives e. getDecomposition returns false for a character without a decomposition.
char32_t canonical_first(char32_t c) {
  const icu::Normalizer2* n = nfd();
  icu::UnicodeString decomposition;
  if (n == nullptr || !n->getDecomposition(static_cast<UChar32>(c), decomposition)) return c;
  return static_cast<char32_t>(decomposition.char32At(0));
}

// "Lúna" becomes "lúna", then u and its accent are split and the accent is dropped, leaving
// "luna". Without the decomposition a precomposed ú would not be seen as carrying a mark.
void append_key_form(std::string& out, std::string_view word) {
  std::string lower;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = decode(word, i);
    append_lower(lower, d.cp);
    i += d.size;
  }
  const icu::Normalizer2* n = nfd();
  std::string decomposed;
  UErrorCode status = U_ZERO_ERROR;
  if (n != nullptr) {
    const icu::UnicodeString normal = n->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(lower.data(), static_cast<std::int32_t>(lower.size()))),
        status);
    if (U_SUCCESS(status)) normal.toUTF8String(decomposed);
  }
  // Still empty if normalisation failed; the lower-case text then serves as the key form.
  if (decomposed.empty()) decomposed = lower;
  for (std::size_t i = 0; i < decomposed.size();) {
    const auto d = decode(decomposed, i);
    if (!is_mark(d.cp)) out.append(decomposed, i, d.size);
    i += d.size;
  }
}

// The result is a view into text and is empty when everything is white space.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = decode(text, begin);
    if (!is_white_space(d.cp)) break;
    begin += d.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode(text, start).cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Call it repeatedly with the same at until it returns nothing; at is then text.size().
std::optional<Word> next_word(std::string_view text, std::size_t& at) {
  while (at < text.size()) {
    const auto d = decode(text, at);
    if (!is_white_space(d.cp)) break;
    at += d.size;
  }
  const std::size_t start = at;
  while (at < text.size()) {
    const auto d = decode(text, at);
    if (is_white_space(d.cp)) break;
    at += d.size;
  }
  if (at == start) return std::nullopt;
  return Word{text.substr(start, at - start), start};
}

}  // namespace qv::voice_chat::uni
