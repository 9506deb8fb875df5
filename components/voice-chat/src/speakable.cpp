// qv/voice_chat/speakable.cpp - the text preparation chain.
#include "qv/voice_chat/speakable.hpp"

#include "qv/voice_chat/clean.hpp"
#include "qv/voice_chat/pronouncer.hpp"
#include "qv/voice_chat/speak.hpp"

namespace qv::voice_chat {

// Prepares a chat text for the voice in a fixed order: cleaning, then the user's pronunciations if
// there are any, then marks and numbers as words. A text dropped for its link comes back as an
// empty string.
std::string speakable_text(std::string_view text, voice_core::Lang lang, const Wire& settings) {
  std::string cleaned;
  const CleanOptions options{static_cast<std::size_t>(settings.max_chars), settings.links, settings.emoji_mode()};
  if (clean_text(text, options, cleaned).outcome == CleanOutcome::DroppedForLink) return {};
  const Pronouncer pronouncer(settings.pronunciations, settings.spell_acronyms);
  if (!pronouncer.empty()) {
    std::string pronounced;
    pronouncer.apply(cleaned, lang, pronounced);
    // apply reads cleaned while it writes, hence the separate buffer.
    cleaned = std::move(pronounced);
  }
  std::string out;
  speak_symbols(cleaned, lang, true, out);
  return out;
}

}  // namespace qv::voice_chat
