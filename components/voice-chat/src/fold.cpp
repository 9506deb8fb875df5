// qv/voice_chat/fold.cpp - folding of chat text for moderation, filtering and spam checks.
#include "qv/voice_chat/fold.hpp"

#include "tables.hpp"
#include "unicode.hpp"

#include <algorithm>

namespace qv::voice_chat {
namespace {

// Reduces chat text to plain comparison forms. fold_text passes each token from uni::next_word to
// one Folder, which builds up a current word, closes it at symbols and stores it with repeats cut
// to one, with repeats cut to two and, if it holds stars, in a masked form. One-letter words wait
// in a pending list until another kind of word or finish() turns them into spelled-out words. All
// buffers live in the caller's FoldedText and are cleared at the start of each call. fold_simple
// and the two functions built on it are a separate, lighter path with different mappings.
char leet_digit(char d) {
  switch (d) {
    case '0': return 'o';
    case '1': return 'i';
    case '3': return 'e';
    case '4': return 'a';
    case '5': return 's';
    case '7': return 't';
    case '8': return 'b';
    case '9': return 'g';
    default: return d;
  }
}

// Accents dropped from Latin letters after lower-casing; "ss" for sharp s. Empty = unchanged.
std::string_view accent_fold(char32_t c) {
  // The letter ñ has no case here, so this step keeps "año" and "ano" apart, whereas fold_char
  // maps ñ to n.
  switch (c) {
    case U'ß': return "ss";
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'ā': return "a";
    case U'ç': case U'ć': case U'č': return "c";
    case U'è': case U'é': case U'ê': case U'ë': case U'ē': case U'ě': return "e";
    case U'ì': case U'í': case U'î': case U'ï': case U'ī': case U'ı': return "i";
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': case U'ō': return "o";
    case U'ś': case U'š': return "s";
    case U'ù': case U'ú': case U'û': case U'ü': case U'ū': return "u";
    case U'ý': case U'ÿ': return "y";
    case U'ź': case U'ż': case U'ž': return "z";
    default: return {};
  }
}

std::optional<char> confusable_letter(char32_t c) {
  const auto table = tables::confusables();
  // The binary search needs the table sorted by ascending cp; an unsorted row would simply not be
  // found.
  const auto it = std::lower_bound(table.begin(), table.end(), c,
                                   [](const tables::Confusable& row, char32_t key) { return row.cp < key; });
  if (it == table.end() || it->cp != c) return std::nullopt;
  return it->letter;
}

bool is_invisible(char32_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F);
}

bool is_latin_letter(char32_t c) {
  if (uni::is_ascii_letter(c)) return true;
  return ((c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF)) && uni::is_alphabetic(c);
}

// Of the ASCII symbols only '+' counts, since ascii() would otherwise read it as a 't'. Marks are
// left out because fold_token drops them anyway without ending the word.
bool is_inner_separator(char32_t c) {
  if (c == '+') return true;
  return c >= 0x80 && !uni::is_alphanumeric(c) && !uni::is_white_space(c) && !uni::is_mark(c);
}

bool is_letter(char32_t c) { return uni::is_ascii_letter(c) || (c >= 0xAA && uni::is_alphabetic(c)); }

// Appends `word` with runs of one character reduced to at most `keep` characters; with
// `keep_stars`, runs of '*' are kept whole.
void append_collapsed(std::string& out, std::string_view word, std::size_t keep, bool keep_stars) {
  char32_t previous = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    run = (d.cp == previous) ? run + 1 : 1;
    previous = d.cp;
    // With keep 1 "hooola" becomes "hola", with keep 2 "hoola". Under keep_stars "h**a" stays as
    // it is, so the number of hidden letters survives.
    if (run <= keep || (keep_stars && d.cp == '*')) out.append(word, i, d.size);
    i += d.size;
  }
}

class Folder {
 public:
  explicit Folder(FoldedText& f) : f_(f) {}

  // Folds a token once as written and, if a separator stands between its first and last
  // alphanumeric characters, a second time with those separators removed. "ho•la" thus gives "ho"
  // and "la", then "hola". Both readings land in the same word list, so words can overlap in their
  // source range.
  void token(std::string_view text, std::size_t base) {
    std::size_t first = std::string_view::npos;
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
      const auto d = uni::decode(text, i);
      if (uni::is_alphanumeric(d.cp)) {
        if (first == std::string_view::npos) first = i;
        last = i;
      }
      i += d.size;
    }
    fold_token(text, base, false, first, last);
    // With no alphanumeric character, or just one, nothing can lie between the two ends, so a
    // second reading would add nothing.
    if (first == std::string_view::npos || first == last) return;
    bool separated = false;
    for (std::size_t i = first; i < last;) {
      const auto d = uni::decode(text, i);
      // Invisible joiners are dropped without ending the word, so they need no second reading.
      if (i > first && is_inner_separator(d.cp) && !is_invisible(d.cp)) separated = true;
      i += d.size;
    }
    if (separated) fold_token(text, base, true, first, last);
  }

  // Must run after the last token: letters still pending would otherwise be lost, and the final
  // space lets the last word in `single` be bounded on both sides like the others.
  void finish() {
    flush_letters();
    f_.single += ' ';
  }

 private:
  void fold_token(std::string_view text, std::size_t base, bool joined, std::size_t first, std::size_t last) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < text.size();) {
      const auto d = uni::decode(text, i);
      if (is_latin_letter(d.cp)) ++letters;
      i += d.size;
    }
    // Look-alike and accent folding need at least one Latin letter in the token. A word written
    // wholly in another script keeps its own letters.
    const bool latin = letters >= 1;
    for (std::size_t i = 0; i < text.size();) {
      const auto d = uni::decode(text, i);
      const char32_t t = d.cp;
      const std::size_t at = base + i;
      const std::size_t after = base + i + d.size;
      // Looks at a single byte, so a following non-ASCII letter counts as "not alphanumeric" even
      // though it is a letter.
      const bool next_alnum = i + d.size < text.size() &&
                              uni::is_ascii_alnum(static_cast<unsigned char>(text[i + d.size]));
      i += d.size;
      if (uni::is_ascii_digit(t)) {
        const bool digit_before = at > base && uni::is_ascii_digit(static_cast<unsigned char>(text[at - base - 1]));
        const bool digit_after = at - base + 1 < text.size() &&
                                 uni::is_ascii_digit(static_cast<unsigned char>(text[at - base + 1]));
        // A digit beside another digit belongs to a number, not to a disguised word: "2024" yields
        // nothing and "abc123def" yields "abc" and "def". A lone digit goes on and may be read as
        // a letter.
        if (digit_before || digit_after) {
          end_word();
          continue;
        }
      }
      // Limited to the span strictly between the outer alphanumerics, so symbols at the edges
      // still end the word. "a+b" reads as "atb" in the first pass and "ab" in this one.
      if (joined && at - base > first && at - base < last && is_inner_separator(t)) continue;
      if (t < 0x80) {
        ascii(static_cast<char>(t), letters, next_alnum, at, after);
        continue;
      }
      if (uni::is_mark(t) || is_invisible(t)) continue;
      bool appended = false;
      const std::string normal = uni::nfkc_char(t);
      for (std::size_t j = 0; j < normal.size();) {
        const auto n = uni::decode(normal, j);
        j += n.size;
        const char32_t c = n.cp;
        if (is_letter(c)) {
          char32_t base_char = c;
          if (latin) {
            if (const auto look_alike = confusable_letter(c)) base_char = static_cast<unsigned char>(*look_alike);
          }
          std::string lower;
          uni::append_lower(lower, base_char);
          for (std::size_t k = 0; k < lower.size();) {
            const auto l = uni::decode(lower, k);
            k += l.size;
            if (latin) {
              if (const auto plain = accent_fold(l.cp); !plain.empty()) {
                append(plain, at, after);
                appended = true;
                continue;
              }
            }
            // Lower-casing can produce a letter followed by a combining mark, as for U+0130; the
            // mark is dropped so the plain letter remains.
            if (uni::is_mark(l.cp)) continue;
            append(std::string_view(lower).substr(k - l.size, l.size), at, after);
            appended = true;
          }
        } else if (uni::is_ascii_digit(c)) {
          const char digit = static_cast<char>(c);
          // Digits turn into letters only when the token has two or more Latin letters: "h0la"
          // becomes "hola", while "b4" keeps its digit.
          const char out = letters >= 2 ? leet_digit(digit) : digit;
          append(std::string_view(&out, 1), at, after);
          appended = true;
        } else if (uni::is_mark(c)) {
          continue;
        } else {
          // A symbol that opens the normalised form acts as a word break. After a letter or digit
          // it just stops the expansion, so the word goes on.
          if (!appended) end_word();
          break;
        }
      }
    }
    end_word();
  }

  // Symbols stand for letters only in a token with a Latin letter, and '!', '|' and '+' also need
  // an ASCII letter or digit right after them: "h!lo" gives "hilo", but "hola!" ends the word. The
  // joiners ' - . _ vanish before such a character, so "h.o.l.a" becomes "hola". Whatever does not
  // return from the switch closes the word.
  void ascii(char t, std::size_t letters, bool next_alnum, std::size_t at, std::size_t after) {
    auto put = [&](char c) { append(std::string_view(&c, 1), at, after); };
    if (t >= 'a' && t <= 'z') return put(t);
    if (t >= 'A' && t <= 'Z') return put(static_cast<char>(t - 'A' + 'a'));
    if (t >= '0' && t <= '9') return put(letters >= 2 ? leet_digit(t) : t);
    switch (t) {
      case '!':
      case '|':
        if (letters >= 1 && next_alnum) return put('i');
        break;
      case '#':
      case '*':
        if (letters >= 1) return put('*');
        break;
      case '$':
        if (letters >= 1) return put('s');
        break;
      case '@':
        if (letters >= 1) return put('a');
        break;
      case '+':
        if (letters >= 1 && next_alnum) return put('t');
        break;
      case '\'':
      case '-':
      case '.':
      case '_':
        if (next_alnum) return;
        break;
      default:
        break;
    }
    end_word();
  }

  void append(std::string_view s, std::size_t at, std::size_t after) {
    // The start is taken from the first piece of a word and the end from the latest, so the range
    // also covers stars that end_word later strips.
    if (f_.current.empty()) start_ = at;
    end_ = after;
    f_.current += s;
  }

  void end_word() {
    std::string_view word = f_.current;
    std::size_t leading = 0;
    while (leading < word.size() && word[leading] == '*') ++leading;
    word.remove_prefix(leading);
    std::size_t stars = 0;
    while (stars < word.size() && word[word.size() - 1 - stars] == '*') ++stars;
    word.remove_suffix(stars);
    if (!word.empty()) {
      // Stars on both sides look like emphasis, so they are not counted as hidden letters:
      // "*hola*" is a plain "hola", while "hol*" keeps one trailing star for the masked form.
      const std::size_t trailing = leading == 0 ? stars : 0;
      const auto d = uni::decode(word, 0);
      // A lone letter is held back because it may be part of a spaced-out word such as "h o l a".
      // Empty words do not reach this point, so punctuation between the letters does not break the
      // sequence.
      if (d.size == word.size() && is_letter(d.cp) && trailing == 0) {
        f_.pending.push_back({start_, end_, d.cp});
      } else {
        // Pending letters come earlier in the text, so they go out first. The flush writes to
        // `scratch`, not `current`, which keeps the view in `word` valid.
        flush_letters();
        push_word(word, start_, end_, trailing);
      }
    }
    f_.current.clear();
  }

  // One or two pending letters stay separate words; three or more are joined. From four on,
  // variants without the first or last letter are added, and from five on one without both, since
  // a real one-letter word may stand next to the spelled one: "y h o l a" gives "yhola", "hola",
  // "yhol" and "hol".
  void flush_letters() {
    auto& pending = f_.pending;
    const std::size_t n = pending.size();
    if (n == 0) return;
    if (n <= 2) {
      for (const auto& p : pending) {
        f_.scratch.clear();
        uni::append_utf8(f_.scratch, p.letter);
        push_word(f_.scratch, p.source_start, p.source_end, 0);
      }
      pending.clear();
      return;
    }
    auto run = [&](std::size_t from, std::size_t to) {  // letters from..to, inclusive
      f_.scratch.clear();
      for (std::size_t k = from; k <= to; ++k) uni::append_utf8(f_.scratch, pending[k].letter);
      push_word(f_.scratch, pending[from].source_start, pending[to].source_end, 0);
    };
    run(0, n - 1);
    if (n >= 4) {
      run(1, n - 1);
      run(0, n - 2);
    }
    if (n >= 5) run(1, n - 2);
    pending.clear();
  }

  void push_word(std::string_view word, std::size_t source_start, std::size_t source_end, std::size_t trailing) {
    FoldedWord w;
    w.source_start = source_start;
    w.source_end = source_end;
    // The space goes in before single_start, so it separates words without being part of one.
    // `doubled` and `masked` have no separators and can only be read through the stored offsets.
    f_.single += ' ';
    w.single_start = f_.single.size();
    append_collapsed(f_.single, word, 1, false);
    w.single_end = f_.single.size();
    w.double_start = f_.doubled.size();
    append_collapsed(f_.doubled, word, 2, false);
    w.double_end = f_.doubled.size();
    // An empty masked range means the word has no stars.
    w.masked_start = w.masked_end = f_.masked.size();
    if (trailing > 0 || word.find('*') != std::string_view::npos) {
      append_collapsed(f_.masked, word, 1, true);
      f_.masked.append(trailing, '*');
      w.masked_end = f_.masked.size();
    }
    f_.words.push_back(w);
  }

  FoldedText& f_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// Offsets in the result refer to `text` and to the buffers in `folded`, so they hold until the
// next call with the same object.
void fold_text(FoldedText& folded, std::string_view text) {
  folded.single.clear();
  folded.doubled.clear();
  folded.masked.clear();
  folded.words.clear();
  folded.current.clear();
  folded.pending.clear();
  Folder folder(folded);
  std::size_t at = 0;
  while (const auto word = uni::next_word(text, at)) folder.token(word->text, word->start);
  folder.finish();
}

// Returns exactly one character, hence 's' for ß where accent_fold gives "ss". Letters of the
// U+00C0 to U+00FF block without a rule here, such as ø, are just lower-cased.
char32_t fold_char(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xFF) {
    if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xE0 && c <= 0xE5)) return 'a';
    if (c == 0xC7 || c == 0xE7) return 'c';
    if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return 'e';
    if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return 'i';
    if (c == 0xD1 || c == 0xF1) return 'n';
    if ((c >= 0xD2 && c <= 0xD6) || (c >= 0xF2 && c <= 0xF6)) return 'o';
    if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return 'u';
    if (c == 0xDD || c == 0xFD || c == 0xFF) return 'y';
    if (c == 0xDF) return 's';
  }
  return uni::first_lower(c);
}

// Produces words between single spaces with repeated characters cut to one: "c0ol!!" becomes " col
// ". Digits are mapped whatever surrounds them, so "2024" becomes " 2o2a ", and 8 and 9 stay
// digits. Text without usable characters gives one space.
void fold_simple(std::string_view text, std::string& out) {
  out.clear();
  out += ' ';
  char32_t previous = ' ';
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    i += d.size;
    const char32_t c = d.cp;
    char32_t mapped = ' ';
    switch (c) {
      case '$': case '5': mapped = 's'; break;
      case '0': mapped = 'o'; break;
      case '1': mapped = 'i'; break;
      case '3': mapped = 'e'; break;
      case '4': case '@': mapped = 'a'; break;
      case '7': mapped = 't'; break;
      default:
        if (uni::is_ascii_alnum(c) || (c >= 0xAA && uni::is_alphabetic(c)) || (c >= 0xB2 && uni::is_numeric(c))) {
          mapped = fold_char(c);
        }
    }
    if (mapped == previous) continue;
    uni::append_utf8(out, mapped);
    previous = mapped;
  }
  if (previous != ' ') out += ' ';
}

// Keeps the leading space but drops the trailing one, so the result can match at the start of a
// word and allow endings: "Hola" gives " hola". Input such as "!!!" leaves nothing and returns
// nullopt.
std::optional<std::string> fold_word(std::string_view word) {
  std::string out;
  fold_simple(word, out);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() <= 1) return std::nullopt;
  return out;
}

// Gives one result per input in the same order, so indexes match those of `words`. Unlike
// fold_word it keeps the space on both sides.
std::vector<std::string> fold_list(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& w : words) {
    std::string folded;
    fold_simple(w, folded);
    out.push_back(std::move(folded));
  }
  return out;
}

}  // namespace qv::voice_chat
