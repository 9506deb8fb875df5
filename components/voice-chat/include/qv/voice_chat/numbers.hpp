// qv/voice_chat/numbers.hpp - whole numbers as words in the seven reader languages.
//
// Each language follows its own rules (Spanish apocope and "y", English hyphens, Portuguese "e",
// French "et" and the vigesimal seventies to nineties, German one-word compounds, Italian elision
// and "tré", Dutch "en"/"ën"). Values above 999 999 999 999 are read digit by digit.
// Lives on: any thread (pure functions).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::voice_chat {

// Appends the words of `value`, after a space when `out` is not empty and does not end in one.
void number_words(std::uint64_t value, voice_core::Lang lang, std::string& out);

// Appends each ASCII digit of `text` (at most 16) as its word, separated by spaces.
void read_digits(std::string_view text, voice_core::Lang lang, std::string& out);

}  // namespace qv::voice_chat
