// qv/voice_runtime/reader/lang_detect.cpp - the mark and word scores of the language guess.
#include "qv/voice_runtime/reader/lang_detect.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::voice_runtime {
namespace {

// Longer than any entry of kWords, so the limit only spares the search for long runs of letters.
// It counts UTF-8 bytes, so an accented letter takes two.
constexpr std::size_t kMaxWordBytes = 24;

struct Word {
  std::string_view word;
  // A word shared by several languages has several bits set: 0x05 is bits 0 and 2, es and pt. The
  // bit order has to match both LangScores and voice_core::Lang, because detect_lang casts the
  // winning index to Lang.
  std::uint8_t langs;  // bit i = the language of index i (es, en, pt, fr, de, it, nl)
};

// Sorted byte-wise, for binary search.
constexpr Word kWords[] = {
    {"a", 0x05},
    {"aber", 0x10},
    {"al", 0x01},
    {"allemaal", 0x40},
    {"ami", 0x08},
    {"amico", 0x20},
    {"amigo", 0x05},
    {"amigos", 0x01},
    {"anche", 0x20},
    {"and", 0x02},
    {"are", 0x02},
    {"as", 0x04},
    {"au", 0x08},
    {"auf", 0x10},
    {"avec", 0x08},
    {"be", 0x02},
    {"beaucoup", 0x08},
    {"bedankt", 0x40},
    {"bello", 0x20},
    {"bem", 0x04},
    {"ben", 0x40},
    {"bene", 0x20},
    {"bien", 0x09},
    {"bin", 0x10},
    {"bist", 0x10},
    {"boa", 0x04},
    {"bom", 0x04},
    {"bonjour", 0x08},
    {"bravo", 0x20},
    {"bro", 0x02},
    {"buen", 0x01},
    {"buena", 0x01},
    {"buenas", 0x01},
    {"bueno", 0x01},
    {"c'est", 0x08},
    {"can", 0x02},
    {"cara", 0x04},
    {"che", 0x20},
    {"ciao", 0x20},
    {"com", 0x04},
    {"come", 0x20},
    {"como", 0x05},
    {"con", 0x21},
    {"cómo", 0x01},
    {"da", 0x04},
    {"dank", 0x40},
    {"danke", 0x10},
    {"das", 0x10},
    {"dat", 0x40},
    {"de", 0x4d},
    {"del", 0x21},
    {"della", 0x20},
    {"dem", 0x10},
    {"demais", 0x04},
    {"den", 0x10},
    {"der", 0x10},
    {"des", 0x08},
    {"desde", 0x01},
    {"di", 0x20},
    {"die", 0x50},
    {"dir", 0x10},
    {"do", 0x06},
    {"du", 0x18},
    {"dónde", 0x01},
    {"e", 0x24},
    {"een", 0x40},
    {"ein", 0x10},
    {"eine", 0x10},
    {"el", 0x01},
    {"elle", 0x08},
    {"em", 0x04},
    {"en", 0x49},
    {"er", 0x10},
    {"eres", 0x01},
    {"es", 0x11},
    {"eso", 0x01},
    {"est", 0x08},
    {"esta", 0x01},
    {"este", 0x01},
    {"esto", 0x01},
    {"estou", 0x04},
    {"estoy", 0x01},
    {"está", 0x01},
    {"están", 0x01},
    {"et", 0x08},
    {"eu", 0x04},
    {"euch", 0x10},
    {"for", 0x02},
    {"from", 0x02},
    {"für", 0x10},
    {"geht", 0x10},
    {"genial", 0x01},
    {"gente", 0x04},
    {"gli", 0x20},
    {"goed", 0x40},
    {"good", 0x02},
    {"gracias", 0x01},
    {"grazie", 0x20},
    {"gut", 0x10},
    {"guys", 0x02},
    {"hallo", 0x50},
    {"hast", 0x10},
    {"have", 0x02},
    {"hay", 0x01},
    {"heel", 0x40},
    {"hello", 0x02},
    {"het", 0x40},
    {"heute", 0x10},
    {"hi", 0x02},
    {"hoe", 0x40},
    {"hoi", 0x40},
    {"hola", 0x01},
    {"how", 0x02},
    {"i", 0x02},
    {"ich", 0x10},
    {"ik", 0x40},
    {"il", 0x28},
    {"in", 0x72},
    {"is", 0x42},
    {"isso", 0x04},
    {"ist", 0x10},
    {"it", 0x02},
    {"ja", 0x10},
    {"je", 0x48},
    {"jij", 0x40},
    {"jullie", 0x40},
    {"just", 0x02},
    {"la", 0x29},
    {"las", 0x01},
    {"le", 0x29},
    {"legal", 0x04},
    {"les", 0x08},
    {"lo", 0x21},
    {"los", 0x01},
    {"love", 0x02},
    {"ma", 0x20},
    {"maar", 0x40},
    {"mais", 0x0c},
    {"mano", 0x04},
    {"mas", 0x04},
    {"me", 0x02},
    {"merci", 0x08},
    {"met", 0x40},
    {"meu", 0x04},
    {"mi", 0x21},
    {"minha", 0x04},
    {"mit", 0x10},
    {"molto", 0x20},
    {"monde", 0x08},
    {"mooi", 0x40},
    {"muito", 0x04},
    {"muy", 0x01},
    {"my", 0x02},
    {"más", 0x01},
    {"na", 0x04},
    {"nein", 0x10},
    {"nice", 0x02},
    {"nicht", 0x10},
    {"niet", 0x40},
    {"no", 0x05},
    {"non", 0x20},
    {"nos", 0x01},
    {"not", 0x02},
    {"nous", 0x08},
    {"não", 0x04},
    {"o", 0x04},
    {"obrigada", 0x04},
    {"obrigado", 0x04},
    {"of", 0x02},
    {"oi", 0x04},
    {"olá", 0x04},
    {"ook", 0x40},
    {"op", 0x40},
    {"os", 0x04},
    {"para", 0x05},
    {"pas", 0x08},
    {"per", 0x20},
    {"pero", 0x01},
    {"play", 0x02},
    {"por", 0x05},
    {"porque", 0x01},
    {"pour", 0x08},
    {"que", 0x0d},
    {"questo", 0x20},
    {"qui", 0x08},
    {"quiero", 0x01},
    {"qué", 0x01},
    {"ragazzi", 0x20},
    {"saludos", 0x01},
    {"salut", 0x08},
    {"schön", 0x10},
    {"se", 0x05},
    {"sehr", 0x10},
    {"sei", 0x20},
    {"seu", 0x04},
    {"si", 0x20},
    {"sie", 0x10},
    {"so", 0x02},
    {"sono", 0x20},
    {"sos", 0x01},
    {"soy", 0x01},
    {"stream", 0x02},
    {"suis", 0x08},
    {"también", 0x01},
    {"te", 0x01},
    {"tengo", 0x01},
    {"thank", 0x02},
    {"thanks", 0x02},
    {"that", 0x02},
    {"the", 0x02},
    {"they", 0x02},
    {"this", 0x02},
    {"ti", 0x20},
    {"to", 0x02},
    {"todo", 0x01},
    {"todos", 0x01},
    {"tout", 0x08},
    {"trop", 0x08},
    {"très", 0x08},
    {"tu", 0x0d},
    {"tudo", 0x04},
    {"tutti", 0x20},
    {"tutto", 0x20},
    {"tá", 0x04},
    {"um", 0x04},
    {"uma", 0x04},
    {"un", 0x29},
    {"una", 0x21},
    {"und", 0x10},
    {"une", 0x08},
    {"vamos", 0x01},
    {"van", 0x40},
    {"você", 0x04},
    {"vocês", 0x04},
    {"voor", 0x40},
    {"vous", 0x08},
    {"was", 0x12},
    {"wat", 0x40},
    {"we", 0x02},
    {"what", 0x02},
    {"wie", 0x10},
    {"wij", 0x40},
    {"with", 0x02},
    {"y", 0x01},
    {"ya", 0x01},
    {"yo", 0x01},
    {"you", 0x02},
    {"your", 0x02},
    {"zijn", 0x40},
    {"ça", 0x08},
    {"è", 0x20},
    {"é", 0x04},
};

// The same bits as in Word::langs, named for use in mark_langs.
constexpr std::uint8_t kEs = 1, kEn = 2, kPt = 4, kFr = 8, kDe = 16, kIt = 32, kNl = 64;

// Languages hinted at by a single character. It knows lower-case letters only, so lang_scores
// folds letters before asking. Accents shared too widely, such as é or á, fall to the default and
// give no hint.
std::uint8_t mark_langs(char32_t c) {
  switch (c) {
    case U'¡':
    case U'¿':
    case U'ñ':
      return kEs;
    case U'ß':
    case U'ä':
    case U'ö':
    case U'ü':
      return kDe;
    case U'ã':
    case U'õ':
      return kPt;
    case U'ç':
      return kPt | kFr;
    case U'è':
    case U'ì':
    case U'ò':
      return kFr | kIt;
    case U'ë':
      return kFr | kNl;
    default:
      return 0;
  }
}

// Digits and the apostrophe belong to words, so "c'est" stays whole and can match its entry. The
// lower bounds skip the property lookups for characters that cannot pass them.
bool in_word(char32_t c) {
  if (c < 0x80) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'\'';
  }
  return (c >= 0xAA && text::is_alphabetic(c)) || (c >= 0xB2 && text::is_numeric(c));
}

// U+0130 is the one scalar whose full lowercase is two scalars: it stays as it is.
char32_t lower(char32_t c) { return c == 0x130 ? c : text::simple_lower(c); }

// Gives the points to each language whose bit is set; a mask of 0 changes nothing.
void add(LangScores& scores, std::uint8_t langs, unsigned points) {
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if ((langs & (1U << i)) != 0) {
      scores[i] += points;
    }
  }
}

// Expects a lower-case word, since the table is lower case and compared byte by byte. Empty words
// are normal: two separators in a row produce one.
void score_word(LangScores& scores, const std::string& word) {
  if (word.empty() || word.size() > kMaxWordBytes) {
    return;
  }
  const auto* it = std::lower_bound(std::begin(kWords), std::end(kWords), std::string_view(word),
                                    [](const Word& w, std::string_view key) { return w.word < key; });
  // lower_bound gives the first entry not less than the word, which may be a different word, so
  // equality is still checked.
  if (it == std::end(kWords) || it->word != word) {
    return;
  }
  // A word of one language is stronger evidence and earns 2 points; a shared one earns 1 for each
  // of its languages. "hola" gives es 2, while "que" gives es, pt and fr 1 each.
  add(scores, it->langs, std::popcount(static_cast<unsigned>(it->langs)) == 1 ? 2 : 1);
}

}  // namespace

// Walks the text once, adding mark points as characters pass and word points when a word ends. For
// "¿cómo" the mark gives es 1 and the word es 2, so es has 3.
LangScores lang_scores(std::string_view input) {
  LangScores scores{};
  std::string word;
  for (std::size_t at = 0; at < input.size();) {
    const text::DecodedScalar unit = text::decode_utf8(input, at);
    at += unit.length;
    if (unit.valid && in_word(unit.scalar)) {
      const char32_t c = lower(unit.scalar);
      add(scores, mark_langs(c), 1);
      text::append_utf8(word, c);
      continue;
    }
    // Reached for a separator or an invalid byte sequence; both end the current word, but only a
    // valid character can score as a mark.
    add(scores, unit.valid ? mark_langs(unit.scalar) : 0, 1);  // ¡ and ¿ stand outside words
    score_word(scores, word);
    word.clear();
  }
  // The last word has no separator after it, so it is scored once the loop is over.
  score_word(scores, word);
  return scores;
}

// Picks the top language only if it has at least 2 points and at least 60% of the sum of the two
// best scores. "hola, que tal" gives es 3 against 1, a share of 0.75, and is accepted; "de que"
// gives es and pt 2 each, a share of 0.5, and yields nothing.
std::optional<voice_core::Lang> detect_lang(std::string_view text) {
  const LangScores scores = lang_scores(text);
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i) {
    // The strict comparison keeps the lower index on a tie, but that choice never gets out: a tie
    // has a share of 0.5 at most and is rejected below.
    if (scores[i] > scores[best]) {
      best = i;
    }
  }
  unsigned second = 0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (i != best) {
      second = std::max(second, scores[i]);
    }
  }
  const unsigned top = scores[best];
  // The test for 2 points comes first and also keeps a text without any hits from dividing 0 by 0.
  // A score of 3 against 2 is exactly 0.6 and passes.
  if (top < 2 || static_cast<double>(top) / static_cast<double>(top + second) < 0.6) {
    return std::nullopt;
  }
  return static_cast<voice_core::Lang>(best);
}

// Counts runs of anything but white space, so "bien-venido" is one word here although lang_scores
// splits it at the hyphen. Invalid bytes count as part of a word. The planner uses the count to
// decide whether a comment is long enough for detection.
std::size_t white_space_words(std::string_view input) {
  std::size_t words = 0;
  bool inside = false;
  for (std::size_t at = 0; at < input.size();) {
    const text::DecodedScalar unit = text::decode_utf8(input, at);
    at += unit.length;
    const bool space = unit.valid && text::is_white_space(unit.scalar);
    // Only the step from space to non-space counts, so leading, trailing and repeated spaces add
    // nothing.
    if (!space && !inside) {
      ++words;
    }
    inside = !space;
  }
  return words;
}

}  // namespace qv::voice_runtime
