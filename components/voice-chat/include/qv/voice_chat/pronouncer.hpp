// qv/voice_chat/pronouncer.hpp - the streamer's reading rules and acronym spelling.
//
// A rule reads a word or phrase as another text, for one language or all; phrases are matched
// on lower-cased, accent-free word keys, so "Dj-Kiko" and "dj kiko" are the same phrase. Short
// words in capitals can be spelled with the letter names of the utterance language.
// Lives on: any thread (immutable once built).
#pragma once

#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::voice_chat {

class Pronouncer {
 public:
  Pronouncer() = default;
  Pronouncer(const std::vector<Pronunciation>& rules, bool spell_acronyms);

  // Appends the pronounced text to `out`.
  void apply(std::string_view text, voice_core::Lang lang, std::string& out) const;

  // No rule and no acronym spelling: apply would copy the text unchanged.
  [[nodiscard]] bool empty() const { return rules_.empty() && !spell_acronyms_; }

 private:
  // Slot 0: every language; slot 1 + Lang index: that language.
  using Slots = std::array<std::optional<std::string>, voice_core::kLangCount + 1>;
  std::unordered_map<std::string, Slots> rules_;
  std::size_t max_words_ = 0;
  bool spell_acronyms_ = false;
};

// Appends the letter names of an acronym; false (nothing written) when a letter has no name.
bool spell_letters(std::string_view word, voice_core::Lang lang, std::string& out);

}  // namespace qv::voice_chat
