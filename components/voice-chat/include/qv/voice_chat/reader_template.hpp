// qv/voice_chat/reader_template.hpp - the sentence spoken for a reader item.
//
// A per-language template for the item's kind (or the user's replacement), filled with the
// speakable name, the prepared message, the gift count in words and the gift name.
// Lives on: any thread (pure functions).
#pragma once

#include "qv/voice_chat/chat_item.hpp"
#include "qv/voice_chat/pronouncer.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"

#include <string>
#include <string_view>

namespace qv::voice_chat {

[[nodiscard]] std::string render_template(const QueuedChat& queued, voice_core::Lang lang, const Wire& settings,
                                          const Pronouncer& pronouncer);

// Appends the speakable form of a user name, or the word for "someone" when nothing is left.
void speakable_name(std::string_view name, voice_core::Lang lang, const Pronouncer* pronouncer, std::string& out);

}  // namespace qv::voice_chat
