// qv/voice_chat/clean.hpp - chat text made compact and readable for a speech engine.
//
// `clean_text` removes or marks links, turns emoticons and emoji into names or a marker, drops
// censored words, decorations and symbols, shortens laughter, stretched letters, repeated
// punctuation and repeated words, and cuts the text at a length in characters.
// Lives on: any thread (pure function; the output buffer belongs to the caller).
#pragma once

#include "qv/voice_chat/settings.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::voice_chat {

struct CleanOptions {
  std::size_t max_chars = 120;  // longest result in characters, separating spaces included
  LinkPolicy links = LinkPolicy::Remove;
  EmojiMode emojis = EmojiMode::Omit;
};

enum class CleanOutcome : std::uint8_t { Complete = 0, Cut = 1, DroppedForLink = 2 };

struct CleanResult {
  std::size_t letters = 0;  // letters written (and named emoji); censored words taken off again
  CleanOutcome outcome = CleanOutcome::Complete;
};

// Writes the cleaned text into `out` (emptied first). On DroppedForLink `out` means nothing.
CleanResult clean_text(std::string_view text, const CleanOptions& options, std::string& out);

}  // namespace qv::voice_chat
