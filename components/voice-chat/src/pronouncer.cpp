// qv/voice_chat/pronouncer.cpp - reading rules, acronym detection and letter names.
#include "qv/voice_chat/pronouncer.hpp"

#include "qv/voice_chat/speak.hpp"
#include "unicode.hpp"

#include <algorithm>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;
using LetterNames = std::array<std::string_view, 26>;

// Rewrites text for speech by applying pronunciation rules and spelling short capital acronyms as
// letter names. The constructor turns the rules into a map from normalized phrases to
// replacements, with one slot for all languages and one for each language. apply then splits the
// text into words, tries the longest rule phrase at each position, falls back to acronym spelling,
// and copies whatever lies between. Lookup works only because rules and text pass through the same
// words_of and phrase_key.
constexpr std::size_t kMaxRuleChars = 64;

// Rows follow lang_index and columns follow A to Z, so both orders are fixed.
constexpr std::array<LetterNames, voice_core::kLangCount> kLetterNames = {{
    {"a", "be", "ce", "de", "e", "efe", "ge", "hache", "i", "jota", "ka", "ele", "eme", "ene", "o", "pe", "cu",
     "erre", "ese", "te", "u", "uve", "uve doble", "equis", "ye", "zeta"},
    {"ay", "bee", "see", "dee", "ee", "eff", "gee", "aitch", "eye", "jay", "kay", "el", "em", "en", "oh", "pee",
     "cue", "ar", "ess", "tee", "you", "vee", "double you", "ex", "why", "zee"},
    {"á", "bê", "cê", "dê", "é", "efe", "gê", "agá", "i", "jota", "cá", "ele", "eme", "ene", "ó", "pê", "quê",
     "erre", "esse", "tê", "u", "vê", "dáblio", "xis", "ípsilon", "zê"},
    {"a", "bé", "cé", "dé", "eu", "effe", "gé", "ache", "i", "ji", "ka", "elle", "emme", "enne", "o", "pé", "ku",
     "erre", "esse", "té", "u", "vé", "double vé", "ixe", "i grec", "zède"},
    {"a", "be", "ze", "de", "e", "eff", "ge", "ha", "i", "jott", "ka", "ell", "emm", "enn", "o", "pe", "ku", "err",
     "ess", "te", "u", "vau", "we", "ix", "üpsilon", "zett"},
    {"a", "bi", "ci", "di", "e", "effe", "gi", "acca", "i", "i lunga", "cappa", "elle", "emme", "enne", "o", "pi",
     "cu", "erre", "esse", "ti", "u", "vu", "doppia vu", "ics", "ipsilon", "zeta"},
    {"a", "bee", "cee", "dee", "ee", "ef", "gee", "ha", "ie", "jee", "ka", "el", "em", "en", "oo", "pee", "ku", "er",
     "es", "tee", "uu", "vee", "wee", "iks", "ypsilon", "zet"},
}};

// Capital words that are left whole in all languages. They are compared exactly, so entries must
// be upper case.
constexpr std::array<std::string_view, 6> kGlobalExceptions = {"FIFA", "GG", "LOL", "NASA", "OK", "UEFA"};
// The lists are built on the first call and kept for the program's lifetime, so returning a
// reference is fine. Rows follow lang_index.
const std::array<std::vector<std::string_view>, voice_core::kLangCount>& language_exceptions() {
  static const std::array<std::vector<std::string_view>, voice_core::kLangCount> kExceptions = {{
      {"IVA", "ONU", "OTAN", "OVNI", "PYME", "SIDA"},
      {"AIDS", "GIF", "LMAO", "NATO", "ROFL", "YOLO"},
      {"ONU", "OTAN", "SUS"},
      {"ONU", "OTAN", "OVNI", "SIDA"},
      {"AIDS", "NATO"},
      {"AIDS", "IVA", "NATO", "ONU"},
      {"AIDS", "NAVO"},
  }};
  return kExceptions;
}

// A half-open byte range into the text, not a character count.
struct Word {
  std::size_t start;
  std::size_t end;
};

// Returns the maximal runs of word characters in text order; separators appear only as gaps
// between ranges.
std::vector<Word> words_of(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = uni::decode(text, i);
    if (!uni::is_word_char(d.cp)) {
      i += d.size;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && uni::is_word_char((d = uni::decode(text, i)).cp)) i += d.size;
    words.push_back({start, i});
  }
  return words;
}

// Joins the key forms of `count` words with single spaces, so the original separators don't affect
// matching. The range must lie within `words`.
std::string phrase_key(std::string_view text, const std::vector<Word>& words, std::size_t from, std::size_t count) {
  std::string key;
  for (std::size_t k = from; k < from + count; ++k) {
    if (k > from) key += ' ';
    uni::append_key_form(key, text.substr(words[k].start, words[k].end - words[k].start));
  }
  return key;
}

// Accepts two to four characters, all capital letters, so a digit as in "MP3" rules a word out.
// Listed exceptions and known abbreviations of the language are also refused.
bool is_acronym(std::string_view word, Lang lang) {
  const std::size_t chars = uni::count_chars(word);
  if (chars < 2 || chars > 4) return false;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    i += d.size;
    const bool upper = (d.cp >= 'A' && d.cp <= 'Z') || (d.cp >= 0xC0 && uni::is_alphabetic(d.cp) && uni::is_uppercase(d.cp));
    if (!upper) return false;
  }
  if (std::find(kGlobalExceptions.begin(), kGlobalExceptions.end(), word) != kGlobalExceptions.end()) return false;
  const auto& own = language_exceptions()[voice_core::lang_index(lang)];
  if (std::find(own.begin(), own.end(), word) != own.end()) return false;
  // lookup_abbrev is queried with the lower-case form, while the exception lists above need the
  // original capitals.
  std::string lower;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    uni::append_lower(lower, d.cp);
    i += d.size;
  }
  return !lookup_abbrev(lower, lang);
}

bool has_lower_case_letter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    i += d.size;
    if ((d.cp >= 'a' && d.cp <= 'z') || (d.cp >= 0xAA && uni::is_lowercase(d.cp))) return true;
  }
  return false;
}

}  // namespace

// Either appends the whole spelling or returns false with `out` untouched. In English, "USB"
// becomes "you ess bee".
bool spell_letters(std::string_view word, Lang lang, std::string& out) {
  const LetterNames& names = kLetterNames[voice_core::lang_index(lang)];
  std::string spelled;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    i += d.size;
    std::string_view name;
    // These letters have names of their own, so they are handled before the general path, which
    // can only yield one of the 26 names for A to Z.
    if (lang == Lang::Es && d.cp == U'Ñ') {
      name = "eñe";
    } else if (lang == Lang::De && (d.cp == U'Ä' || d.cp == U'Ö' || d.cp == U'Ü')) {
      name = d.cp == U'Ä' ? "ä" : (d.cp == U'Ö' ? "ö" : "ü");
    } else {
      const char32_t base = d.cp >= 'A' && d.cp <= 'Z' ? d.cp : uni::canonical_first(d.cp);
      // One character without an A to Z base makes the whole word fail; the partial spelling is
      // local and is dropped.
      if (base < 'A' || base > 'Z') return false;
      name = names[base - 'A'];
    }
    if (!spelled.empty()) spelled += ' ';
    spelled += name;
  }
  out += spelled;
  return true;
}

// Rules that are blank, too long or without any word characters are skipped without an error.
Pronouncer::Pronouncer(const std::vector<Pronunciation>& rules, bool spell_acronyms) : spell_acronyms_(spell_acronyms) {
  for (const auto& rule : rules) {
    const std::string_view from = uni::trim(rule.from);
    const std::string_view to = uni::trim(rule.to);
    const std::size_t from_chars = uni::count_chars(from);
    const std::size_t to_chars = uni::count_chars(to);
    if (from_chars < 1 || from_chars > kMaxRuleChars || to_chars < 1 || to_chars > kMaxRuleChars) continue;
    const auto words = words_of(from);
    if (words.empty()) continue;
    Slots& slots = rules_[phrase_key(from, words, 0, words.size())];
    // Slot 0 holds the rule for all languages, which is why language slots are shifted by one.
    auto& slot = slots[rule.lang ? 1 + voice_core::lang_index(*rule.lang) : 0];
    // The first rule for a phrase and slot wins; later duplicates are ignored.
    if (!slot) slot = std::string(to);
    // Tracks the longest stored phrase so apply never tries longer ones.
    max_words_ = std::max(max_words_, words.size());
  }
}

void Pronouncer::apply(std::string_view text, Lang lang, std::string& out) const {
  const auto words = words_of(text);
  // Capitals only suggest an acronym when the text also has lower case. Otherwise "I LOVE IT"
  // would have "LOVE" and "IT" spelled out.
  const bool spelling = spell_acronyms_ && has_lower_case_letter(text);
  const std::size_t slot = 1 + voice_core::lang_index(lang);
  std::size_t position = 0;  // end of what has been copied or consumed
  std::size_t i = 0;
  while (i < words.size()) {
    bool matched = false;
    // Longest first, so a rule for "new york" wins over one for "new".
    for (std::size_t k = std::min(max_words_, words.size() - i); k >= 1 && !rules_.empty(); --k) {
      const auto found = rules_.find(phrase_key(text, words, i, k));
      if (found == rules_.end()) continue;
      const auto& replacement = found->second[slot] ? found->second[slot] : found->second[0];
      // The phrase may have a rule only for other languages; shorter phrases still get their turn.
      if (!replacement) continue;
      out.append(text.substr(position, words[i].start - position));
      out += *replacement;
      // Jumping to the end of the phrase drops the separators inside it. The replacement goes
      // straight to `out` and isn't matched against the rules again.
      position = words[i + k - 1].end;
      i += k;
      matched = true;
      break;
    }
    if (matched) continue;
    const std::string_view word = text.substr(words[i].start, words[i].end - words[i].start);
    out.append(text.substr(position, words[i].start - position));
    // If spelling fails nothing was appended, so the word can still be copied unchanged.
    if (!(spelling && is_acronym(word, lang) && spell_letters(word, lang, out))) out += word;
    position = words[i].end;
    ++i;
  }
  // Copies what follows the last word, or the whole text when it has no words.
  out.append(text.substr(position));
}

}  // namespace qv::voice_chat
