// qv/voice_native_sys/qvtts/utf8_text.cpp - code points, whitespace, stripping and words.
#include "qvtts/text_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Converts between UTF-8 and code points and does the whitespace work on code points, so that a
// multi-byte space is handled as one character. strip_utf8 runs decode, strip and encode in turn,
// which rewrites malformed input: a lone byte 0x80 comes back as C2 80. While decoding, each
// continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t c = lead;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    }
    std::size_t j = 1;
    for (; j < length && i + j < text.size(); ++j) c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
    out.push_back(c);
    i += j;
  }
  return out;
}

// Picks the shortest form for each value: 0x20AC is below 0x10000 and becomes E2 82 AC. Surrogate
// values are not singled out and take three bytes as well.
std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// No-break spaces (0xA0, 0x202F) and the separators 0x1C to 0x1F count as whitespace; the
// zero-width space 0x200B does not.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string strip(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  // For text that is all whitespace, begin has reached end and the result is empty.
  return std::u32string(text.substr(begin, end - begin));
}

std::vector<std::u32string> split_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (const char32_t c : text) {
    if (!is_space(c)) {
      // Words are stored only when non-empty, so leading, trailing and repeated whitespace yields
      // no empty entries.
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string strip_utf8(std::string_view text) { return encode_utf8(strip(decode_utf8(text))); }

}  // namespace qv::voice_native_sys::qvtts
