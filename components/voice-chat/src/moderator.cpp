// qv/voice_chat/moderator.cpp - building a Moderator from the moderation settings.
#include "qv/voice_chat/moderator.hpp"

#include "unicode.hpp"

#include <algorithm>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// Turns moderation settings into the tables used for matching. The constructor picks languages,
// gathers lexicon and custom words as candidates, expands each into patterns through add_candidate
// and add_pattern, then builds one matcher from all pattern texts and fills the exception map.
// Order matters: the matcher needs the complete pattern list, and earlier candidates win ties.
// action_for and excepted then judge a matched entry by preset and exceptions.
constexpr std::int64_t kMaxStrikeMuteMs = 3'600'000;

bool romance(Lang lang) { return lang == Lang::Es || lang == Lang::Pt || lang == Lang::It; }

// Works in whole characters so that the masked variants in add_candidate never cut a multi-byte
// letter in half.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    out.push_back(d.cp);
    i += d.size;
  }
  return out;
}

std::string utf8_of(const std::vector<char32_t>& cps) {
  std::string out;
  for (const char32_t c : cps) uni::append_utf8(out, c);
  return out;
}

// Changes case but keeps accents and repeated letters, because the result is looked up in the
// common-word table and not among folded words.
std::string lower_trimmed(std::string_view word) {
  std::string out;
  const std::string_view t = uni::trim(word);
  for (std::size_t i = 0; i < t.size();) {
    const auto d = uni::decode(t, i);
    uni::append_lower(out, d.cp);
    i += d.size;
  }
  return out;
}

}  // namespace

// Keeps the language next to the entry because stem and variant rules depend on it. Custom words
// carry the default language.
struct Moderator::Candidate {
  Lang lang;
  LexiconEntry entry;
};

// Returns a cleaned copy: blank custom and allowed words are removed, and the mute time is held
// between 0 and one hour.
ModerationConfig ModerationConfig::normalized() const {
  ModerationConfig out = *this;
  std::erase_if(out.custom_words, [](const CustomWord& w) { return uni::trim(w.word).empty(); });
  std::erase_if(out.allow_words, [](const std::string& w) { return uni::trim(w).empty(); });
  out.strike_mute_ms = std::clamp<std::int64_t>(out.strike_mute_ms, 0, kMaxStrikeMuteMs);
  return out;
}

// Returns the word without its final vowel, so that other endings can follow. The first rule
// covers Romance words in -o of six or more characters without ctx: "zapato" gives "zapat". The
// second needs the stem flag and five characters, so "tonto" gives "tont" only with it. `chars`
// counts characters, not bytes; cutting one byte is enough because the last one is an ASCII vowel.
std::optional<std::string> stem_of(Lang lang, bool ctx, bool stem_flag, std::string_view word, std::size_t chars) {
  if (word.empty()) return std::nullopt;
  const char last = word.back();
  const bool rule_a = romance(lang) && chars >= 6 && !ctx && last == 'o';
  const bool rule_b = stem_flag && chars >= 5 && (last == 'a' || last == 'e' || last == 'o');
  if (!rule_a && !rule_b) return std::nullopt;
  return std::string(word.substr(0, word.size() - 1));
}

Moderator::Moderator(const ModerationConfig& config, Lang default_lang) : config_(config.normalized()) {
  // When moderation is off, no patterns, exceptions or matcher are built.
  if (!config_.enabled) return;

  std::vector<Lang> selected;
  for (const Lang lang : config_.langs) {
    if (std::find(selected.begin(), selected.end(), lang) == selected.end()) selected.push_back(lang);
  }
  // With no language configured, the default one is used together with English, without adding
  // English twice.
  if (selected.empty()) {
    selected.push_back(default_lang);
    if (default_lang != Lang::En) selected.push_back(Lang::En);
  }
  auto is_selected = [&](Lang lang) { return std::find(selected.begin(), selected.end(), lang) != selected.end(); };

  std::vector<std::pair<std::string, bool>> exception_list;
  std::vector<Candidate> candidates;
  // Runs over all languages, not just the selected ones, because hate entries marked global apply
  // everywhere.
  for (const Lang lang : voice_core::kAllLangs) {
    const bool chosen = is_selected(lang);
    std::uint8_t others = 0;
    for (const Lang other : selected) {
      // Collects one bit per other selected language. With indexes 0 and 1 selected, index 0 gets
      // the mask 2.
      if (other != lang) others |= static_cast<std::uint8_t>(1U << voice_core::lang_index(other));
    }
    for (const auto& entry : *lexicon_entries(lang)) {
      if (!chosen && !(entry.category == ModerationCategory::Hate && entry.global)) continue;
      if (others != 0) {
        const auto mask = common_word_langs(lower_trimmed(entry.word));
        // A word that is ordinary in another selected language is left out, so that mixed-language
        // chat does not trigger on it.
        if (mask && (*mask & others) != 0) continue;
      }
      // Very short words are kept only for the default language, since one or two letters easily
      // mean something else in another.
      if (lang != default_lang && uni::count_chars(entry.word) <= 2) continue;
      candidates.push_back({lang, entry});
    }
    if (!chosen) continue;
    const std::string_view text = exception_words(lang);
    std::size_t start = 0;
    // The last line needs no newline: `end` becomes the text size, and the next `start` lies one
    // past it, which ends the loop.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = uni::trim(text.substr(start, end - start));
      if (!line.empty() && line.front() != '#') exception_list.emplace_back(std::string(line), false);
      start = end + 1;
    }
  }
  for (const auto& custom : config_.custom_words) {
    LexiconEntry entry;
    entry.word = std::string(uni::trim(custom.word));
    entry.severity = custom.severity;
    entry.category = ModerationCategory::Custom;
    candidates.push_back({default_lang, std::move(entry)});
  }
  // The flag is true for words allowed in the settings and false for built-in exceptions;
  // excepted() treats the two differently for hate entries.
  for (const auto& allow : config_.allow_words) exception_list.emplace_back(std::string(uni::trim(allow)), true);

  for (const auto& candidate : candidates) add_candidate(candidate);

  if (!pattern_texts_.empty()) matcher_ = MultiMatcher::build(pattern_texts_);
  // The keys serve only to find duplicates while patterns are being added.
  pattern_keys_.clear();

  FoldedText folded;
  for (const auto& [word, allow] : exception_list) {
    fold_text(folded, word);
    // Exceptions are looked up word by word, so one that folds to none or several words is
    // skipped.
    if (folded.words.size() != 1) continue;
    bool& slot = exceptions_.try_emplace(std::string(folded.double_of(folded.words[0])), false).first->second;
    // Once set by an allowed word, the flag stays set when the same key appears again.
    slot = slot || allow;
  }
}

// Stores the entry and registers every spelling under which it should be found. All variants carry
// the same base pattern, so a hit on a disguised form still leads back to the full word and its
// entry.
void Moderator::add_candidate(const Candidate& candidate) {
  const std::size_t entry_index = entries_.size();
  entries_.push_back(candidate.entry);
  const LexiconEntry& entry = candidate.entry;

  FoldedText folded;
  fold_text(folded, entry.word);
  const std::size_t n = folded.words.size();
  if (n == 0) return;
  std::string single;
  std::string doubled;
  std::string joined;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      single += ' ';
      doubled += ' ';
    }
    single += folded.single_of(folded.words[i]);
    doubled += folded.double_of(folded.words[i]);
    joined += folded.single_of(folded.words[i]);
  }
  const std::vector<char32_t> cps = code_points(single);
  const std::size_t c = cps.size();
  bool exact = entry.exact;
  // Single words under four characters must match exactly, since they would turn up at the start
  // of many harmless words.
  if (n == 1 && !entry.exact) exact = c < 4;

  if (n == 1) {
    WildcardCandidate wc;
    wc.word = single;
    wc.entry = entry_index;
    wc.lang = candidate.lang;
    wc.no_endings = c < 4 || entry.exact;
    wc.ctx = entry.ctx;
    if (!wc.no_endings) wc.stem = stem_of(candidate.lang, entry.ctx, entry.stem, single, c);
    wildcards_[cps.front()].push_back(std::move(wc));
  }

  const ModerationPattern base{single, doubled, entry_index, candidate.lang, exact, false};
  add_pattern(single, false, base, entry.severity);
  // A phrase is also registered without its spaces, so "foo bar" is found when written "fobar"
  // too; folding has already reduced "foo" to "fo".
  if (n > 1) add_pattern(joined, false, base, entry.severity);
  if (n == 1 && !exact) {
    // Adds masked spellings that keep the first and last letter. A star replaces one inner letter
    // or two adjacent ones, so "cola" gives "c*la", "co*a" and "c*a". One star is enough for two
    // letters because folding reduces "c**a" to "c*a" in the single form.
    for (std::size_t i = 1; i + 1 < c; ++i) {
      std::vector<char32_t> one = cps;
      one[i] = U'*';
      add_pattern(utf8_of(one), false, base, entry.severity);
      if (i + 2 < c) {
        std::vector<char32_t> two(cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(i));
        two.push_back(U'*');
        two.insert(two.end(), cps.begin() + static_cast<std::ptrdiff_t>(i + 2), cps.end());
        add_pattern(utf8_of(two), false, base, entry.severity);
      }
    }
    // Catches v written for u, with every u replaced at once: "burro" folds to "buro" and adds
    // "bvro".
    if (romance(candidate.lang) && single.find('u') != std::string::npos) {
      std::string v = single;
      std::replace(v.begin(), v.end(), 'u', 'v');
      add_pattern(v, false, base, entry.severity);
    }
    if (auto stem = stem_of(candidate.lang, entry.ctx, entry.stem, single, c)) {
      ModerationPattern stemmed = base;
      stemmed.stem = true;
      add_pattern(std::move(*stem), true, stemmed, entry.severity);
    }
  }
}

void Moderator::add_pattern(std::string text, bool stem, ModerationPattern pattern, Severity severity) {
  std::string key = text;
  // The extra byte keeps a stem and a whole word with the same letters apart, as they follow
  // different matching rules.
  key += stem ? '\x01' : '\x00';
  const auto [it, inserted] = pattern_keys_.try_emplace(std::move(key), patterns_.size());
  if (inserted) {
    patterns_.push_back(std::move(pattern));
    // Kept in step with patterns_, so a text and its pattern share an index. The leading space
    // ties the match to a word start, because fold_text puts one before each word.
    pattern_texts_.push_back(" " + text);
    return;
  }
  ModerationPattern& existing = patterns_[it->second];
  // Only a strictly higher severity replaces a pattern. On a tie the earlier one stays, so a
  // built-in entry wins over an equal custom word. The text is the same, so pattern_texts_ needs
  // no change.
  if (entries_[existing.entry].severity < severity) existing = std::move(pattern);
}

// Hate entries are skipped whatever the preset or custom actions say. For the rest, levels 0, 1
// and 2 mean mild, medium and strong.
ModerationAction Moderator::action_for(const LexiconEntry& entry) const {
  if (entry.category == ModerationCategory::Hate) return ModerationAction::Skip;
  const auto level = static_cast<std::size_t>(entry.severity);
  switch (config_.preset) {
    case ModerationPreset::Family: return ModerationAction::Skip;
    case ModerationPreset::Normal: return level == 2 ? ModerationAction::Skip : ModerationAction::Beep;
    case ModerationPreset::Relaxed:
      return level == 0 ? ModerationAction::Read : (level == 1 ? ModerationAction::Beep : ModerationAction::Skip);
    case ModerationPreset::Custom:
      return level == 0 ? config_.on_mild : (level == 1 ? config_.on_medium : config_.on_strong);
  }
  return ModerationAction::Skip;
}

// `key` must be in the doubled form, because the constructor stores exceptions that way.
bool Moderator::excepted(std::string_view key, const LexiconEntry& entry) const {
  const auto it = exceptions_.find(std::string(key));
  if (it == exceptions_.end()) return false;
  // A word allowed in the settings does not excuse a hate entry unless that entry is regional; a
  // purely built-in exception excuses any entry.
  return !(it->second && entry.category == ModerationCategory::Hate && !entry.regional);
}

}  // namespace qv::voice_chat
