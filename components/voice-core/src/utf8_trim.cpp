// qv/voice_core/utf8_trim.cpp - trimming of Unicode white space.
#include "utf8_trim.hpp"

#include "utf8.hpp"

#include <unicode/uchar.h>

namespace qv::voice_core {
namespace {

// Shrinks a string_view from both ends past characters that ICU reports as White_Space, so the
// result points into the caller's storage and owns nothing.
bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = utf8::decode(text, begin);
    if (!is_space(d.cp)) break;
    begin += d.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Backs up from the last byte to a lead byte: for a trailing U+00A0, stored as C2 A0, start
    // moves from A0 to C2.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_space(utf8::decode(text, start).cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace qv::voice_core
