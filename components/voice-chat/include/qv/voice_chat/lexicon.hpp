// qv/voice_chat/lexicon.hpp - the built-in moderation word lists and the matcher's word tables.
//
// One word list per reader language, in a tab-separated text format ("word<TAB>severity 1-3<TAB>
// category g/i/s/o<TAB>flags"), parsed lazily once per language; exception words, valid endings,
// German and Dutch place-name parts and a table of very common words.
// Lives on: any thread (the parsed lists are immutable and shared once created).
#pragma once

#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_chat {

enum class ModerationCategory : std::uint8_t { Profanity = 0, Insult = 1, Sexual = 2, Hate = 3, Custom = 4 };

[[nodiscard]] std::string_view category_name(ModerationCategory category);

struct LexiconEntry {
  std::string word;
  bool exact = false;     // whole word only: no masked variants, stem or endings
  bool ctx = false;       // counts only beside a hit on a non-ctx entry; never a strike
  bool embed = false;     // also inside compounds
  bool stem = false;      // also through its stem without the final a/e/o
  bool global = false;    // hate entry active whatever languages are selected
  bool regional = false;  // allowed words may cancel it; never a strike
  Severity severity = Severity::Mild;
  ModerationCategory category = ModerationCategory::Profanity;
};

// Parses a word list; malformed lines are skipped silently.
[[nodiscard]] std::vector<LexiconEntry> parse_lexicon(std::string_view text);

// The parsed built-in list of one language (parsed on first use, then shared).
[[nodiscard]] std::shared_ptr<const std::vector<LexiconEntry>> lexicon_entries(voice_core::Lang lang);

// The raw exception text of one language, one word per line, '#' comments.
[[nodiscard]] std::string_view exception_words(voice_core::Lang lang);

// Endings that may follow a listed word, for the language of the pattern that matched.
[[nodiscard]] std::span<const std::string_view> valid_suffixes(voice_core::Lang lang);

inline constexpr std::array<std::string_view, 7> kPlaceLinks = {"", "s", "e", "n", "en", "er", "es"};
inline constexpr std::array<std::string_view, 20> kPlaceEndings = {
    "muhle", "hausen", "heim",   "ingen", "rode",  "leben",  "stedt", "hofen",  "kirchen", "butel",
    "hagen", "born",   "brun",   "weiler", "wede", "beck",   "hoven", "huizen", "drecht",  "horst"};

// Language mask of a very common word (bit i = Lang index i), none when it is not listed.
[[nodiscard]] std::optional<std::uint8_t> common_word_langs(std::string_view lower_word);

}  // namespace qv::voice_chat
