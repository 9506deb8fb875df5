// qv/voice_native_sys/qvtts/prepare_text.cpp - rewrites a text the way the model was trained to
// read it: replacements, spacing, semicolons, a capital first letter, terminal punctuation and
// padding of short texts.
#include <algorithm>

#include "qvtts/text_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Turns UTF-8 text into code points, applies the rewrites that the hyperparameters switch on, and
// encodes the result again. The order matters: words are counted before punctuation is added, and
// padding comes last so that the capital lands on the first character of the text.
bool is_sentence_end(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; }
bool is_clause_mark(char32_t c) { return c == U',' || c == U':' || c == U';'; }
bool is_dangling(char32_t c) {
  return c == U',' || c == U'-' || c == U':' || c == U';' || c == U'\u2013' || c == U'\u2014';
}
bool is_closer(char32_t c) {
  return c == U' ' || c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u00BB' || c == U'\u2019' ||
         c == U'\u201D';
}

std::u32string join_words(const std::vector<std::u32string>& words) {
  std::u32string out;
  for (const auto& w : words) {
    if (!out.empty()) out.push_back(U' ');
    out += w;
  }
  return out;
}

// Only single-character patterns can match, and the first match wins. Longer patterns keep their
// place so that both lists share an index; a pattern without a partner deletes its character.
// Inserted text is not scanned again.
std::u32string replace_characters(const Hparams& s, std::u32string_view text) {
  std::vector<std::u32string> from;
  std::vector<std::u32string> to;
  for (std::size_t i = 0; i < s.replace_from.size(); ++i) {
    from.push_back(decode_utf8(s.replace_from[i]));
    to.push_back(i < s.replace_to.size() ? decode_utf8(s.replace_to[i]) : std::u32string());
  }
  std::u32string out;
  for (const char32_t c : text) {
    const auto match = std::find_if(from.begin(), from.end(), [c](const std::u32string& f) { return f.size() == 1 && f[0] == c; });
    if (match == from.end()) {
      out.push_back(c);
    } else {
      out += to[static_cast<std::size_t>(match - from.begin())];
    }
  }
  return out;
}

// ". ," and ".," lose the clause mark (and the space before it).
std::u32string drop_run_on_punctuation(std::u32string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (!is_sentence_end(text[i])) continue;
    std::size_t j = i + 1;
    while (j < text.size() && is_space(text[j])) ++j;
    // Jumping to j skips the spaces and one clause mark, so "Hi. , you" becomes "Hi. you".
    if (j < text.size() && is_clause_mark(text[j])) i = j;
  }
  return out;
}

std::u32string collapse_double_spaces(std::u32string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // Spaces are taken in pairs, so a run is halved and rounded up: two become one, three become
    // two.
    if (text[i] == U' ' && i + 1 < text.size() && text[i + 1] == U' ') ++i;
  }
  return out;
}

char32_t capital(char32_t c) {
  if (c >= 0x61 && c <= 0x7A) return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    const bool odd = (c & 1) != 0;
    // Small letters in this block are odd in some ranges and even in others, so the parity test
    // depends on the range.
    if ((odd && c < 0x138) || (odd && c >= 0x14A && c <= 0x177) || (!odd && c >= 0x139 && c <= 0x148) ||
        (!odd && c >= 0x179 && c <= 0x17E)) {
      return c - 1;
    }
    return c;
  }
  // Final sigma needs its own case before the range below, because subtracting 0x20 would give
  // 0x3A2, which is no letter.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::u32string terminate(std::u32string text) {
  std::size_t head_end = text.size();
  while (head_end > 0 && is_closer(text[head_end - 1])) --head_end;
  // Closing quotes, brackets and spaces are looked through, so a text ending in a full stop and a
  // quote is left alone, as is one made only of closers.
  if (head_end == 0 || is_sentence_end(text[head_end - 1])) return text;
  if (!is_dangling(text[head_end - 1])) return text + U'.';
  const std::u32string tail = strip(std::u32string_view(text).substr(head_end));
  std::u32string head = text.substr(0, head_end);
  while (!head.empty() && (head.back() == U' ' || is_dangling(head.back()))) head.pop_back();
  // The stop goes inside the closers here: a head ending in a comma before a closing quote loses
  // the comma and gets the stop before the quote.
  return head + U'.' + tail;
}

}  // namespace

PreparedText prepare_text(const Hparams& s, std::string_view input) {
  std::u32string text = strip(decode_utf8(input));
  if (!s.replace_from.empty()) {
    text = drop_run_on_punctuation(join_words(split_words(replace_characters(s, text))));
  }
  PreparedText out;
  // Returning here leaves ok unset for an empty text and makes text[0] valid below.
  if (text.empty()) return out;
  std::replace_if(text.begin(), text.end(), [](char32_t c) { return c == U'\n' || c == U'\r'; }, U' ');
  text = collapse_double_spaces(text);
  if (s.remove_semicolons) std::replace(text.begin(), text.end(), U';', U',');
  // Four words or fewer give class 3, which the synthesis run turns into a longer tail after end
  // of speech.
  out.word_class = split_words(text).size() < 5 ? 3 : 1;
  if (s.capitalize_first_letter) text[0] = capital(text[0]);
  if (s.append_terminal_punctuation) text = terminate(std::move(text));
  if (s.pad_with_spaces && split_words(text).size() <= 4) text.insert(0, 8, U' ');
  out.ok = true;
  out.text = encode_utf8(text);
  return out;
}

}  // namespace qv::voice_native_sys::qvtts
