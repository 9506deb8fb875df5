// qv/voice_chat/emoji.hpp - emoji characters and their names in the reader languages.
//
// A curated table of everyday words for the most common single emoji is looked up first; the
// general table (CLDR short names, flags included) is built from the embedded documents on the
// first lookup and then shared read-only.
// Lives on: any thread (the general table is built once, guarded, then immutable).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <optional>
#include <string_view>

namespace qv::voice_chat {

// Code points that start or continue an emoji for the reader (symbols, pictographs, arrows,
// dingbats, joiners, selectors, tags).
[[nodiscard]] bool is_emoji_char(char32_t c);

// The name of an emoji (a cluster without selectors, skin tones and tags), none when unknown.
[[nodiscard]] std::optional<std::string_view> emoji_name(std::string_view emoji, voice_core::Lang lang);

}  // namespace qv::voice_chat
