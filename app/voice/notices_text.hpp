// voice/notices_text.hpp - the four notice documents of the voice credits, embedded at build time.
//
// The Markdown files in app/voice/notices are compiled into the program unchanged (embed_notices.cmake).
//
// Lives on: any thread (constant text).
#pragma once

#include <string_view>

namespace qv::app::voice {

extern const std::string_view kNativeNoticesText;     // notices/native.md
extern const std::string_view kDspNoticesText;        // notices/dsp.md
extern const std::string_view kAudioNoticesText;      // notices/audio.md
extern const std::string_view kChatDataNoticesText;   // notices/chat_data.md

}  // namespace qv::app::voice
