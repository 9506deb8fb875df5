// qv/voice_chat/speakable.hpp - the whole text preparation for one text.
//
// Cleaning (links, emoji, censored words, laughter, length), the user's pronunciations and
// acronym spelling, then symbols, abbreviations and numbers as words.
// Lives on: any thread (pure function).
#pragma once

#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"

#include <string>
#include <string_view>

namespace qv::voice_chat {

// The speakable form of `text` in `lang` under the reader settings; empty when nothing is left
// to say (or the text held a link under the "drop" policy).
[[nodiscard]] std::string speakable_text(std::string_view text, voice_core::Lang lang, const Wire& settings);

}  // namespace qv::voice_chat
