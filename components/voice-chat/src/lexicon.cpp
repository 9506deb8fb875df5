// qv/voice_chat/lexicon.cpp - parsing and caching of the built-in word lists.
#include "qv/voice_chat/lexicon.hpp"

#include "tables.hpp"
#include "unicode.hpp"

#include <algorithm>
#include <mutex>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// Supplies per-language word data: parsed lexicon entries, exception text, accepted word endings
// and a lookup of common words. parse_lexicon cuts the text into lines and parse_line checks each
// one, dropping those that do not fit the format. lexicon_entries runs that parse on first use and
// shares the immutable result with later callers. The other lookups read constant tables directly
// and keep no state.
constexpr std::array<std::string_view, 35> kRomanceSuffixes = {
    "s",   "es",  "a",   "as",   "o",   "os",  "e",   "i",   "ito",   "ita",  "itos", "itas",
    "azo", "aza", "azos", "on",  "ona", "ones", "ada", "adas", "ado",  "ados", "ero", "era",
    "eros", "eras", "ao", "oes", "inho", "inha", "ote", "iza",  "ear",  "eando", "ete"};
constexpr std::array<std::string_view, 12> kEnglishSuffixes = {"s",  "es", "ed", "er",   "ers",  "ing",
                                                               "in", "y",  "ies", "head", "hole", "face"};
constexpr std::array<std::string_view, 4> kFrenchSuffixes = {"s", "e", "es", "x"};
constexpr std::array<std::string_view, 8> kGermanicSuffixes = {"e", "en", "er", "es", "s", "n", "je", "jes"};

// Splits on `separator`, calling on_piece for each piece (empty ones included).
template <typename F>
void split(std::string_view text, char separator, F&& on_piece) {
  // Calls on_piece at least once, even for empty text, and a separator at the end yields a last
  // empty piece: "a,b," gives "a", "b" and "".
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    on_piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Expects four tab-separated fields: word, severity 1 to 3, a category letter and comma-separated
// flags, for example "word", "2", "g", "exact,stem". A malformed field makes the whole line return
// nullopt.
std::optional<LexiconEntry> parse_line(std::string_view line) {
  std::vector<std::string_view> fields;
  split(line, '\t', [&](std::string_view f) { fields.push_back(f); });
  if (fields.size() != 4) return std::nullopt;
  LexiconEntry entry;
  const std::string_view word = uni::trim(fields[0]);
  const std::string_view severity = uni::trim(fields[1]);
  const std::string_view category = uni::trim(fields[2]);
  if (word.empty() || severity.size() != 1 || category.size() != 1) return std::nullopt;
  if (severity[0] < '1' || severity[0] > '3') return std::nullopt;
  // The digit becomes a zero-based value, so '1' is 0 and '3' is 2. Moderator::action_for relies
  // on this range when it compares levels.
  entry.severity = static_cast<Severity>(severity[0] - '1');
  switch (category[0]) {
    case 'g': entry.category = ModerationCategory::Profanity; break;
    case 'i': entry.category = ModerationCategory::Insult; break;
    case 's': entry.category = ModerationCategory::Sexual; break;
    case 'o': entry.category = ModerationCategory::Hate; break;
    default: return std::nullopt;
  }
  bool valid = true;
  split(fields[3], ',', [&](std::string_view raw) {
    const std::string_view flag = uni::trim(raw);
    // Empty pieces and "-" mean no flag, so "-" can fill the field of an entry without flags.
    if (flag.empty() || flag == "-") return;
    if (flag == "exact") entry.exact = true;
    else if (flag == "ctx") entry.ctx = true;
    else if (flag == "embed") entry.embed = true;
    else if (flag == "stem") entry.stem = true;
    else if (flag == "global") entry.global = true;
    else if (flag == "regional") entry.regional = true;
    else valid = false;
  });
  // One unknown flag rejects the entry, so a misspelt flag removes the word instead of loading it
  // with wrong matching rules.
  if (!valid) return std::nullopt;
  entry.word = std::string(word);
  return entry;
}

}  // namespace

std::string_view category_name(ModerationCategory category) {
  // The names are indexed by enum value, so their order must follow ModerationCategory; a new
  // category needs a name here at the same position.
  constexpr std::array<std::string_view, 5> kNames = {"profanity", "insult", "sexual", "hate", "custom"};
  return kNames[static_cast<std::size_t>(category)];
}

std::vector<LexiconEntry> parse_lexicon(std::string_view text) {
  std::vector<LexiconEntry> entries;
  split(text, '\n', [&](std::string_view raw) {
    const std::string_view line = uni::trim(raw);
    if (line.empty() || line.front() == '#') return;
    if (auto entry = parse_line(line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::shared_ptr<const std::vector<LexiconEntry>> lexicon_entries(Lang lang) {
  // One once-initialised cell per language: each list is parsed at most once per process.
  struct Cell {
    std::once_flag once;
    std::shared_ptr<const std::vector<LexiconEntry>> entries;
  };
  static std::array<Cell, voice_core::kLangCount> cells;
  Cell& cell = cells[voice_core::lang_index(lang)];
  // Concurrent first callers for one language wait until the list is ready, while other languages
  // have their own flag and are not held up. The cell is not written again afterwards, so
  // returning a copy of the pointer needs no lock.
  std::call_once(cell.once, [&] {
    cell.entries = std::make_shared<const std::vector<LexiconEntry>>(
        parse_lexicon(tables::lexicon_text(voice_core::lang_index(lang))));
  });
  return cell.entries;
}

std::string_view exception_words(Lang lang) { return tables::exception_text(voice_core::lang_index(lang)); }

// The spans point at constants with static storage and stay valid for the whole run. A language
// without a case gets the English endings.
std::span<const std::string_view> valid_suffixes(Lang lang) {
  switch (lang) {
    case Lang::Es:
    case Lang::Pt:
    case Lang::It: return kRomanceSuffixes;
    case Lang::En: return kEnglishSuffixes;
    case Lang::Fr: return kFrenchSuffixes;
    case Lang::De:
    case Lang::Nl: return kGermanicSuffixes;
  }
  return kEnglishSuffixes;
}

// The result is a bit mask with one bit per language, at position lang_index, as the Moderator
// constructor tests it. The binary search needs a table sorted by bytes, and the key must already
// be in lower case.
std::optional<std::uint8_t> common_word_langs(std::string_view lower_word) {
  const auto table = tables::common_words();
  const auto it = std::lower_bound(table.begin(), table.end(), lower_word,
                                   [](const tables::CommonWord& row, std::string_view key) { return row.word < key; });
  if (it == table.end() || it->word != lower_word) return std::nullopt;
  return it->langs;
}

}  // namespace qv::voice_chat
