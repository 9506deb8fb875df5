// qv/voice_chat/moderator.hpp - the compiled moderation settings and the scan over a chat text.
//
// A Moderator holds the word-list entries that apply to a ModerationConfig, every pattern derived
// from them (masked, stem and u/v variants), one multi-pattern matcher over the folded patterns,
// the exception words and an index for words written with stars. `scan` folds a text, finds the
// listed words, decides an action for each and summarises; `rewrite_spans` makes the text to say.
// Lives on: any thread (immutable once built); each scanning thread passes its own FoldedText.
#pragma once

#include "qv/voice_chat/fold.hpp"
#include "qv/voice_chat/lexicon.hpp"
#include "qv/voice_chat/multi_matcher.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::voice_chat {

// U+E001, written with a space on each side in place of a beeped word.
inline constexpr std::string_view kBeepMark = "\xEE\x80\x81";

inline constexpr std::uint8_t kNoValue = 255;

struct ModerationPattern {
  std::string single;   // the candidate's folded words, single forms joined by one space
  std::string doubled;  // the same with double forms
  std::size_t entry = 0;
  voice_core::Lang lang = voice_core::Lang::Es;
  bool exact = false;  // must cover a whole word
  bool stem = false;   // the pattern is a stem
};

struct WildcardCandidate {
  std::optional<std::string> stem;
  std::string word;  // single form
  std::size_t entry = 0;
  voice_core::Lang lang = voice_core::Lang::Es;
  bool no_endings = false;
  bool ctx = false;
};

struct ScanSummary {
  std::uint64_t hits = 0;
  std::uint8_t action = kNoValue;    // strongest ModerationAction of counted hits
  std::uint8_t severity = kNoValue;  // highest Severity of counted hits
  bool hate = false;
  bool strike = false;  // a counted hit calls for muting the sender
  friend bool operator==(const ScanSummary&, const ScanSummary&) = default;
};

class Moderator {
 public:
  // Never fails: unusable data leaves entries or patterns out.
  Moderator(const ModerationConfig& config, voice_core::Lang default_lang);

  // Fills scratch.hits and scratch.spans and leaves the folded text in the scratch.
  ScanSummary scan(std::string_view text, FoldedText& scratch) const;

  // Enabled and holding a matcher.
  [[nodiscard]] bool active() const { return config_.enabled && matcher_.has_value(); }
  [[nodiscard]] const ModerationConfig& config() const { return config_; }
  [[nodiscard]] const std::vector<ModerationPattern>& patterns() const { return patterns_; }
  [[nodiscard]] const std::vector<LexiconEntry>& entries() const { return entries_; }
  [[nodiscard]] ModerationAction action_for(const LexiconEntry& entry) const;

 private:
  struct Candidate;
  void add_candidate(const Candidate& candidate);
  void add_pattern(std::string text, bool stem, ModerationPattern pattern, Severity severity);
  void pattern_pass(FoldedText& f) const;
  void wildcard_pass(FoldedText& f) const;
  [[nodiscard]] bool excepted(std::string_view key, const LexiconEntry& entry) const;

  ModerationConfig config_;
  std::vector<ModerationPattern> patterns_;
  std::vector<std::string> pattern_texts_;  // " " + variant, matcher order
  std::unordered_map<std::string, std::size_t> pattern_keys_;
  std::vector<LexiconEntry> entries_;
  std::optional<MultiMatcher> matcher_;
  std::unordered_map<std::string, bool> exceptions_;  // double form -> allow
  std::unordered_map<char32_t, std::vector<WildcardCandidate>> wildcards_;
};

// The word without its last character when it takes a stem (see the moderation rules), else none.
[[nodiscard]] std::optional<std::string> stem_of(voice_core::Lang lang, bool ctx, bool stem_flag,
                                                 std::string_view word, std::size_t chars);

struct WildcardMatch {
  bool matched = false;
  std::size_t cost = 0;
};
// A run of k stars stands for k-1 (at least 1) to k+1 characters, costing the difference.
[[nodiscard]] WildcardMatch wildcard_match(std::string_view masked, std::string_view word);

// The text with beeped spans replaced by " U+E001 " and omitted or skipped spans by " ".
void rewrite_spans(std::string_view text, std::span<const ModerationSpan> spans, std::string& out);

}  // namespace qv::voice_chat
