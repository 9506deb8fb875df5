// text/text_form.cpp - lower-casing, the accent table and the word split of the text form.
#include "qv/text/text_form.hpp"

#include <vector>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::text {
namespace {

// The accent table, on lower-case letters only (the text is lower-cased first).
char32_t fold_accent(char32_t c) noexcept {
  switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': return U'a';
    case U'ç': return U'c';
    case U'è': case U'é': case U'ê': case U'ë': return U'e';
    case U'ì': case U'í': case U'î': case U'ï': return U'i';
    case U'ñ': return U'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return U'o';
    case U'ù': case U'ú': case U'û': case U'ü': return U'u';
    default: return c;
  }
}

}  // namespace

std::string normalize_text(std::string_view text) {
  const std::string lower = to_lower(text);
  std::string out;
  std::vector<char32_t> word;
  const auto flush = [&] {
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && !is_alphanumeric(word[begin])) ++begin;
    while (end > begin && !is_alphanumeric(word[end - 1])) --end;
    if (begin < end) {
      if (!out.empty()) out.push_back(' ');
      for (std::size_t i = begin; i < end; ++i) append_utf8(out, word[i]);
    }
    word.clear();
  };
  for (const char32_t c : code_points(lower)) {
    if (is_white_space(c)) {
      flush();
    } else {
      word.push_back(fold_accent(c));
    }
  }
  flush();
  return out;
}

}  // namespace qv::text
