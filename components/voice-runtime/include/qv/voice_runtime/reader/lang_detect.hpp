// qv/voice_runtime/reader/lang_detect.hpp - guessing a chat comment's language from its words.
//
// Seven scores (es, en, pt, fr, de, it, nl): marks such as ¿, ñ, ß or ç add 1 to their languages;
// each word (lowercased, at most 24 bytes) found in a table of 252 common words adds 2 to its one
// language or 1 to each of several. The best score wins (earlier language on a tie) when it is at
// least 2 and at least 60 % of best + second; otherwise there is no answer.
// Lives on: any thread (pure functions).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace qv::voice_runtime {

using LangScores = std::array<unsigned, 7>;

[[nodiscard]] LangScores lang_scores(std::string_view text);
[[nodiscard]] std::optional<voice_core::Lang> detect_lang(std::string_view text);
// Words split at Unicode white space, as the reader counts them before trying a detection.
[[nodiscard]] std::size_t white_space_words(std::string_view text);

}  // namespace qv::voice_runtime
