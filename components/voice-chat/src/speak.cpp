// qv/voice_chat/speak.cpp - markers, emoji, abbreviations and numbers as words.
#include "qv/voice_chat/speak.hpp"

#include "qv/voice_chat/emoji.hpp"
#include "qv/voice_chat/moderator.hpp"
#include "qv/voice_chat/numbers.hpp"
#include "unicode.hpp"

#include <array>
#include <vector>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// Turns cleaned chat text into words a voice can read, one space-separated piece at a time.
// speak_symbols splits the text and hands each piece to speak_piece, which settles marks and emoji
// first, then tries abbreviations, plain words and speak_number in that order, and last splits a
// mix of letters and digits into runs. speak_number builds its words in a local string, so a
// refused token leaves the output untouched. The word tables are indexed by lang_index, so their
// entries must keep the Lang order.
constexpr std::array<std::string_view, voice_core::kLangCount> kLinkWord = {"link", "link", "link", "lien",
                                                                            "Link", "link", "link"};
constexpr std::array<std::string_view, voice_core::kLangCount> kEmojiWord = {"emoji", "emoji", "emoji", "émoji",
                                                                             "Emoji", "emoji", "emoji"};
constexpr std::array<std::string_view, voice_core::kLangCount> kDecimalWord = {"coma",  "point", "vírgula", "virgule",
                                                                               "Komma", "virgola", "komma"};
constexpr std::array<std::string_view, voice_core::kLangCount> kPercentWord = {
    "por ciento", "percent", "por cento", "pour cent", "Prozent", "per cento", "procent"};

// Longer integers are read digit by digit, which also keeps value_of far below the 64-bit limit.
constexpr std::size_t kMaxWordDigits = 12;
// Largest integer part before a k: 999,999,999 times 1000 plus 999 still has twelve digits.
constexpr std::uint64_t kMaxKiloInteger = 999'999'999;

// The percent sign belongs to the core so that "50%" reaches speak_number whole.
bool is_core_char(char32_t c) { return uni::is_reader_letter(c) || uni::is_reader_digit(c) || c == '%'; }

// True for an empty string too, which is how "5." passes with an empty fraction.
bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects ASCII digits and does not check for overflow; the callers bound the length first.
std::uint64_t value_of(std::string_view digits) {
  std::uint64_t v = 0;
  for (const char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

void append_word(std::string& out, std::string_view word) {
  if (!out.empty() && out.back() != ' ') out += ' ';
  out += word;
}

// "007" is read digit by digit because its value would lose the zeros; a lone "0" is still a
// number.
void speak_integer(std::string_view digits, Lang lang, std::string& out) {
  if (digits.size() > kMaxWordDigits || (digits.size() > 1 && digits.front() == '0')) {
    read_digits(digits, lang, out);
    return;
  }
  number_words(value_of(digits), lang, out);
}

// The fraction must not be empty, since front() is read. "25" is spoken as a number, while "05"
// and "1415" go digit by digit: as a value, 05 would sound like 5.
void speak_fraction(std::string_view fraction, Lang lang, std::string& out) {
  append_word(out, kDecimalWord[voice_core::lang_index(lang)]);
  if (fraction.size() < 3 && fraction.front() != '0') {
    number_words(value_of(fraction), lang, out);
  } else {
    read_digits(fraction, lang, out);
  }
}

// Letters and digits of a run, leading and trailing other characters dropped.
std::string_view trim_to_alnum(std::string_view run) {
  std::size_t begin = 0;
  std::size_t end = run.size();
  while (begin < end) {
    const auto d = uni::decode(run, begin);
    if (uni::is_reader_letter(d.cp) || uni::is_reader_digit(d.cp)) break;
    begin += d.size;
  }
  while (end > begin) {
    // Step back over continuation bytes so that decode starts at the lead byte of the last
    // character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(run[start]) & 0xC0) == 0x80) --start;
    const auto d = uni::decode(run, start);
    if (uni::is_reader_letter(d.cp) || uni::is_reader_digit(d.cp)) break;
    end = start;
  }
  return run.substr(begin, end - begin);
}

// The piece must not be empty, because its first character is decoded. An emoji without a name
// writes nothing.
void speak_piece(std::string_view piece, Lang lang, bool expand, std::string& out) {
  const std::size_t index = voice_core::lang_index(lang);
  if (piece == kLinkMark) {
    out += kLinkWord[index];
    return;
  }
  if (piece == kBeepMark) {
    out += kBeepMark;
    return;
  }
  if (piece == kEmojiMark) {
    out += kEmojiWord[index];
    out += ',';
    return;
  }
  if (is_emoji_char(uni::decode(piece, 0).cp)) {
    if (const auto name = emoji_name(piece, lang)) out += *name;
    return;
  }
  // The core runs from the first to the last letter, digit or percent sign and keeps whatever lies
  // between: "(1.5k)!" splits into "(", "1.5k" and ")!".
  std::size_t core_begin = std::string_view::npos;
  std::size_t core_end = 0;
  for (std::size_t i = 0; i < piece.size();) {
    const auto d = uni::decode(piece, i);
    if (is_core_char(d.cp)) {
      if (core_begin == std::string_view::npos) core_begin = i;
      core_end = i + d.size;
    }
    i += d.size;
  }
  if (core_begin == std::string_view::npos) {
    out += piece;
    return;
  }
  const std::string_view core = piece.substr(core_begin, core_end - core_begin);
  out += piece.substr(0, core_begin);
  bool done = false;
  // The limit counts bytes, not characters. The core is lower-cased first, so the lookup does not
  // depend on how the user typed it.
  if (expand && core.size() < 9) {
    std::string lower;
    for (std::size_t i = 0; i < core.size();) {
      const auto d = uni::decode(core, i);
      uni::append_lower(lower, d.cp);
      i += d.size;
    }
    if (const auto expansion = lookup_abbrev(lower, lang)) {
      out += *expansion;
      done = true;
    }
  }
  if (!done && core.find_first_of("0123456789") == std::string_view::npos) {
    out += core;
    done = true;
  }
  if (!done && !speak_number(core, lang, out)) {
    // Not a single number, so alternate runs are read apart: "gta5" gives "gta" and the word for
    // 5, and "10:30" gives two numbers because ":" trims to nothing. They are collected outside
    // out so that append_word puts no space after an opening bracket.
    std::string words;
    std::size_t i = 0;
    while (i < core.size()) {
      const bool digit = core[i] >= '0' && core[i] <= '9';
      std::size_t j = i;
      while (j < core.size() && (core[j] >= '0' && core[j] <= '9') == digit) ++j;
      const std::string_view run = core.substr(i, j - i);
      std::string part;
      if (digit) {
        speak_number(run, lang, part);
      } else {
        part = std::string(trim_to_alnum(run));
      }
      if (!part.empty()) append_word(words, part);
      i = j;
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    out += words;
  }
  out += piece.substr(core_end);
}

}  // namespace

bool speak_number(std::string_view token, Lang lang, std::string& out) {
  std::string_view rest = token;
  const bool percent = rest.ends_with('%');
  // The percent sign comes off before the k, so "5k%" is accepted and "5%k" is refused.
  if (percent) rest.remove_suffix(1);
  const bool kilo = rest.ends_with('k') || rest.ends_with('K');
  if (kilo) rest.remove_suffix(1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = rest.find_first_of(".,", start);
    parts.push_back(rest.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  if (parts.front().empty()) return false;
  for (const auto part : parts) {
    if (!all_digits(part)) return false;
  }
  std::string integer(parts.front());
  // Groups of exactly three digits after a front part of at most three are thousands, whichever
  // separator is used: "1.234,56" is 1234 with fraction 56 and "3.141" is 3141, but "1234.567"
  // keeps 567 as its fraction.
  std::size_t next = 1;
  while (parts.front().size() <= 3 && next < parts.size() && parts[next].size() == 3) integer += parts[next++];
  std::string_view fraction;
  if (next < parts.size()) fraction = parts[next++];
  // More than one part left over, as in "1.2.3", is not a number.
  if (next < parts.size()) return false;

  std::string words;
  // The length is tested first so that value_of cannot overflow.
  if (kilo && integer.size() <= 9 && value_of(integer) <= kMaxKiloInteger) {
    // The fraction is cut or zero-padded to three digits: "1.5k" gives "500", hence 1 * 1000 + 500
    // = 1500.
    std::string thousandths(fraction.substr(0, std::min<std::size_t>(3, fraction.size())));
    thousandths.resize(3, '0');
    number_words(value_of(integer) * 1000 + value_of(thousandths), lang, words);
  } else {
    if (kilo) {
      read_digits(integer, lang, words);
    } else {
      speak_integer(integer, lang, words);
    }
    if (!fraction.empty()) speak_fraction(fraction, lang, words);
  }
  if (percent) append_word(words, kPercentWord[voice_core::lang_index(lang)]);
  out += words;
  return true;
}

void speak_symbols(std::string_view text, Lang lang, bool expand_abbreviations, std::string& out) {
  std::string piece_out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    piece_out.clear();
    speak_piece(piece, lang, expand_abbreviations, piece_out);
    // A piece that came out empty must not leave a second space behind.
    if (piece_out.empty()) continue;
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += piece_out;
  }
}

}  // namespace qv::voice_chat
