// qv/voice_chat/scan.cpp - the moderation scan, wildcard matching and the rewrite of a text.
#include "qv/voice_chat/moderator.hpp"

#include "unicode.hpp"

#include <algorithm>
#include <limits>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// Folds a text, looks for lexicon words in it and returns a summary, leaving the hits and merged
// spans in the caller's FoldedText. Moderator::scan runs the pattern pass before the wildcard
// pass, because the latter skips words that a hit already covers. The hits are then sorted by
// source position, so that overlapping ones merge into one span. wildcard_match scores how closely
// a starred word fits a form, lower being closer. rewrite_spans takes such spans, in ascending
// order, and builds the text with the marked stretches replaced.
bool starts_with_vowel(std::string_view s) {
  return !s.empty() && (s[0] == 'a' || s[0] == 'e' || s[0] == 'i' || s[0] == 'o' || s[0] == 'u');
}

bool is_suffix_of(Lang lang, std::string_view rest) {
  const auto suffixes = valid_suffixes(lang);
  return std::find(suffixes.begin(), suffixes.end(), rest) != suffixes.end();
}

bool is_repetition(std::string_view rest, std::string_view unit) {
  // The rest must hold a whole number of units: "haha" over "ha" passes with 4 % 2 = 0, while
  // "hah" stops at 3 % 2 = 1.
  if (unit.empty() || rest.empty() || rest.size() % unit.size() != 0) return false;
  for (std::size_t i = 0; i < rest.size(); i += unit.size()) {
    if (rest.substr(i, unit.size()) != unit) return false;
  }
  return true;
}

// A German or Dutch place name after a compound's first part: link then ending, where the ending
// may lose its first letter when that letter closes the match.
bool is_place_rest(std::string_view rest, char last_matched) {
  for (const std::string_view link : kPlaceLinks) {
    if (!rest.starts_with(link)) continue;
    const std::string_view after = rest.substr(link.size());
    for (const std::string_view ending : kPlaceEndings) {
      if (after.starts_with(ending)) return true;
      // If the match closes with s, an ending spelt "stadt" would also be accepted as "tadt",
      // since the shared s is already used up. front() requires endings that are not empty.
      if (ending.front() == last_matched && after.starts_with(ending.substr(1))) return true;
    }
  }
  return false;
}

}  // namespace

// Works through the tokens while tracking, for each j, the cheapest way to use exactly j code
// points of the word; a match must use up the whole word. A run of stars may stand for one code
// point more or fewer than its length, at cost 1. "h**lo" fits "hello" at cost 0, and "h*lo" fits
// it at cost 1, the star taking "el".
WildcardMatch wildcard_match(std::string_view masked, std::string_view word) {
  // Tokens: a literal code point, or a run of k stars (stored as k > 0 with cp 0).
  struct Token {
    char32_t cp;
    std::size_t stars;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < masked.size();) {
    const auto d = uni::decode(masked, i);
    i += d.size;
    if (d.cp == '*') {
      if (!tokens.empty() && tokens.back().stars > 0) {
        ++tokens.back().stars;
      } else {
        tokens.push_back({0, 1});
      }
    } else {
      tokens.push_back({d.cp, 0});
    }
  }
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    chars.push_back(d.cp);
    i += d.size;
  }
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max();
  const std::size_t n = chars.size();
  std::vector<std::size_t> cost{0};  // cost[j]: best cost with j word characters used
  // The resize keeps the 0 at index 0 and fills the rest with kInf, so only the start of the word
  // is reachable before the first token.
  cost.resize(n + 1, kInf);
  for (const Token& token : tokens) {
    // A fresh row starts out unreachable, so a literal that differs from the word ends that path
    // and no token can be skipped.
    std::vector<std::size_t> next(n + 1, kInf);
    for (std::size_t j = 0; j <= n; ++j) {
      if (cost[j] == kInf) continue;
      if (token.stars == 0) {
        if (j < n && chars[j] == token.cp) next[j + 1] = std::min(next[j + 1], cost[j]);
        continue;
      }
      const std::size_t k = token.stars;
      // Even a single star needs one code point: k = 1 allows 1 to 2, k = 3 allows 2 to 4.
      const std::size_t low = std::max<std::size_t>(1, k - 1);
      for (std::size_t m = low; m <= k + 1 && j + m <= n; ++m) {
        const std::size_t extra = m > k ? m - k : k - m;
        next[j + m] = std::min(next[j + m], cost[j] + extra);
      }
    }
    cost = std::move(next);
  }
  if (cost[n] == kInf) return {};
  return {true, cost[n]};
}

ScanSummary Moderator::scan(std::string_view text, FoldedText& f) const {
  // Old results go first, so an inactive moderator leaves no hits or spans from an earlier text.
  f.hits.clear();
  f.spans.clear();
  if (!active()) return {};
  fold_text(f, text);
  pattern_pass(f);
  if (!wildcards_.empty()) wildcard_pass(f);
  if (f.hits.empty()) return {};
  // Entries marked ctx count only beside a hit that is not: if every hit is ctx, the summary is
  // empty and no spans are built, though the hits stay in f.
  const bool any_plain = std::any_of(f.hits.begin(), f.hits.end(), [&](const ModerationHit& h) { return !entries_[h.entry].ctx; });
  if (!any_plain) return {};
  // At equal starts the longer hit comes first. The merge below compares each hit with the last
  // span only, so it needs this order.
  std::stable_sort(f.hits.begin(), f.hits.end(), [](const ModerationHit& a, const ModerationHit& b) {
    if (a.source_start != b.source_start) return a.source_start < b.source_start;
    return a.source_end > b.source_end;
  });
  ScanSummary summary;
  for (const ModerationHit& hit : f.hits) {
    const LexiconEntry& e = entries_[hit.entry];
    const auto action = static_cast<std::uint8_t>(action_for(e));
    const auto severity = static_cast<std::uint8_t>(e.severity);
    const auto category = static_cast<std::uint8_t>(e.category);
    // Hits that merely touch stay apart: 0 to 5 and 5 to 8 give two spans, while 0 to 5 and 3 to 8
    // become 0 to 8.
    if (!f.spans.empty() && hit.source_start < f.spans.back().source_end) {
      ModerationSpan& last = f.spans.back();
      // The labels come from the hit with the highest action, then the highest severity; on a full
      // tie the earlier hit keeps them.
      if (action > last.action || (action == last.action && severity > last.severity)) {
        last.entry = hit.entry;
        last.category = category;
        last.action = action;
        last.severity = severity;
      }
      last.source_end = std::max<std::uint64_t>(last.source_end, hit.source_end);
    } else {
      f.spans.push_back({hit.source_start, hit.source_end, hit.entry, category, action, severity});
    }
    ++summary.hits;
    // kNoValue means nothing is set yet, so the first hit replaces it whatever the numbers are.
    if (summary.action == kNoValue || action > summary.action) summary.action = action;
    if (summary.severity == kNoValue || severity > summary.severity) summary.severity = severity;
    if (e.category == ModerationCategory::Hate) summary.hate = true;
    // Exact words of one or two characters never cause a strike, even in a Hate or Strong entry.
    const bool tiny_exact = e.exact && uni::count_chars(e.word) <= 2;
    if (!e.ctx && !e.regional && !tiny_exact && (e.category == ModerationCategory::Hate || e.severity == Severity::Strong)) {
      summary.strike = true;
    }
  }
  return summary;
}

// A match at s counts only if a word starts at s + 1. Here t is that word and u the last word
// starting before e, so the two differ when a match runs across words. Both binary searches need
// the words sorted by single_start.
void Moderator::pattern_pass(FoldedText& f) const {
  const std::string_view single = f.single;
  const auto& words = f.words;
  matcher_->for_each_match(single, [&](std::size_t p, std::size_t s, std::size_t e) {
    const ModerationPattern& pattern = patterns_[p];
    const auto t_it = std::lower_bound(words.begin(), words.end(), s + 1,
                                       [](const FoldedWord& w, std::size_t key) { return w.single_start < key; });
    if (t_it == words.end() || t_it->single_start != s + 1) return;
    const auto u_it = std::lower_bound(words.begin(), words.end(), e,
                                       [](const FoldedWord& w, std::size_t key) { return w.single_start < key; });
    if (u_it == words.begin()) return;
    const FoldedWord& t = *t_it;
    const FoldedWord& u = *(u_it - 1);
    const bool same_word = &t == &u;
    const std::size_t r = u.single_end;
    const LexiconEntry& entry = entries_[pattern.entry];
    // An exact entry must fill one whole word. The single forms may decide only when the pattern's
    // own two forms are equal; otherwise the word's double form has to agree.
    if (pattern.exact) {
      if (e != r || !same_word) return;
      const bool doubled_equal = f.double_of(t) == pattern.doubled;
      const bool single_equal = pattern.single == pattern.doubled && f.single_of(t) == pattern.single;
      if (!doubled_equal && !single_equal) return;
    } else if (pattern.stem) {
      // An empty rest has no vowel, so the bare stem is not a hit.
      const std::string_view rest = single.substr(e, r - e);
      if (!starts_with_vowel(rest) || !is_suffix_of(pattern.lang, rest)) return;
    } else if (e < r) {
      const std::string_view rest = single.substr(e, r - e);
      // Leftover text must normally be a listed ending or a repetition of the match. An embed
      // entry accepts any rest, except that a German or Dutch place name brings the rule back.
      bool ending_rule = true;
      if (entry.embed) {
        const bool germanic = pattern.lang == Lang::De || pattern.lang == Lang::Nl;
        ending_rule = germanic && is_place_rest(rest, single[e - 1]);
      }
      if (ending_rule && !is_suffix_of(pattern.lang, rest) && !is_repetition(rest, single.substr(s + 1, e - s - 1))) {
        return;
      }
    }
    // Exceptions are compared with one whole word, so a match that spans several words skips them.
    if (same_word && excepted(f.double_of(t), entry)) return;
    // A word reached through two patterns of one entry (its full form and its stem) is one hit.
    const bool known = std::any_of(f.hits.begin(), f.hits.end(), [&](const ModerationHit& h) {
      return h.entry == pattern.entry && h.source_start == t.source_start && h.source_end == u.source_end;
    });
    if (!known) f.hits.push_back({t.source_start, u.source_end, pattern.entry});
  });
}

// Tries each masked word of four or more characters against the candidates filed under its first
// code point. Candidates that share the lowest score all stay, with one hit per entry.
void Moderator::wildcard_pass(FoldedText& f) const {
  for (const FoldedWord& w : f.words) {
    if (w.masked_start == w.masked_end) continue;
    const std::string_view masked = f.masked_of(w);
    if (uni::count_chars(masked) <= 3) continue;
    const bool covered = std::any_of(f.hits.begin(), f.hits.end(), [&](const ModerationHit& h) {
      return h.source_start <= w.source_start && h.source_end >= w.source_end;
    });
    if (covered) continue;
    const auto found = wildcards_.find(uni::decode(masked, 0).cp);
    if (found == wildcards_.end()) continue;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    // Hits from this index on belong to the current word, so a better score can remove them
    // without touching earlier ones.
    const std::size_t first = f.hits.size();
    for (const WildcardCandidate& c : found->second) {
      const LexiconEntry& entry = entries_[c.entry];
      if (excepted(c.word, entry)) continue;
      const std::size_t ctx = c.ctx ? 1 : 0;
      std::size_t score = std::numeric_limits<std::size_t>::max();
      auto consider = [&](std::string_view form, std::size_t base) {
        const auto m = wildcard_match(masked, form);
        // The factor 4 exceeds the largest base, 3, so the fit of the stars outweighs ctx and
        // endings: a ctx word with an ending at cost 0 scores 3, a plain word at cost 1 scores 4.
        if (m.matched) score = std::min(score, base + 4 * m.cost);
      };
      consider(c.word, 2 * ctx);
      std::string form;
      if (!c.no_endings) {
        for (const std::string_view suffix : valid_suffixes(c.lang)) {
          form = c.word;
          form += suffix;
          consider(form, 2 * ctx + 1);
        }
      }
      if (c.stem) {
        for (const std::string_view suffix : valid_suffixes(c.lang)) {
          if (!starts_with_vowel(suffix)) continue;
          form = *c.stem;
          form += suffix;
          consider(form, 2 * ctx + 1);
        }
      }
      if (score == std::numeric_limits<std::size_t>::max()) continue;
      if (score < best) {
        f.hits.erase(f.hits.begin() + static_cast<std::ptrdiff_t>(first), f.hits.end());
        best = score;
      }
      if (score == best) {
        const bool known = std::any_of(f.hits.begin() + static_cast<std::ptrdiff_t>(first), f.hits.end(),
                                       [&](const ModerationHit& h) { return h.entry == c.entry; });
        if (!known) f.hits.push_back({w.source_start, w.source_end, c.entry});
      }
    }
  }
}

// Read spans stay in the text as they are. Spaces around a replaced span are kept as well, so
// dropping "b" from "a b c" leaves three spaces. `text` must not view `out`, which is cleared
// before the text is read.
void rewrite_spans(std::string_view text, std::span<const ModerationSpan> spans, std::string& out) {
  out.clear();
  std::size_t position = 0;
  for (const ModerationSpan& span : spans) {
    if (span.action == static_cast<std::uint8_t>(ModerationAction::Read)) continue;
    // A start that lies before position moves up to it, so overlapping spans copy no text twice.
    const auto start = std::max<std::size_t>(position, static_cast<std::size_t>(span.source_start));
    const auto end = std::max<std::size_t>(start, std::min<std::size_t>(text.size(), static_cast<std::size_t>(span.source_end)));
    out.append(text.substr(position, start - position));
    if (span.action == static_cast<std::uint8_t>(ModerationAction::Beep)) {
      out += ' ';
      out += kBeepMark;
      out += ' ';
    } else {
      out += ' ';
    }
    position = end;
  }
  out.append(text.substr(std::min(position, text.size())));
}

}  // namespace qv::voice_chat
