// qv/voice_chat/speak.hpp - the last step of text preparation: markers, emoji, chat
// abbreviations and numbers become words of the utterance language.
//
// The beep mark U+E001 stays in the text (the voice pipeline plays a tone for it); the link mark
// U+E000 and the emoji mark U+E002 become words.
// Lives on: any thread (pure functions over constant tables).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_chat {

inline constexpr std::string_view kLinkMark = "\xEE\x80\x80";   // U+E000
inline constexpr std::string_view kEmojiMark = "\xEE\x80\x82";  // U+E002

// Appends the speakable form of `text` (pieces split at spaces) to `out`.
void speak_symbols(std::string_view text, voice_core::Lang lang, bool expand_abbreviations, std::string& out);

// Meaning of a lower-cased chat abbreviation ("omg" -> "oh my god"), none when unknown.
[[nodiscard]] std::optional<std::string_view> lookup_abbrev(std::string_view lower_word, voice_core::Lang lang);

// Appends a number token ("1.000", "3,14", "1,5k", "50%") as words; false (nothing written)
// when the token is not a number it can read.
bool speak_number(std::string_view token, voice_core::Lang lang, std::string& out);

}  // namespace qv::voice_chat
