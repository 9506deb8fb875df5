// voice/commands/moderation.hpp - what the reader would make of one message, and a sample line.
//
// `voice_moderation_preview` scans the trimmed text (1 to 300 characters) with the reader's
// moderation, checks it once with a fresh spam filter (no user, no time: the rules that need
// earlier messages or a sender cannot fire) and answers {"report": {"tokens", "hits", "action",
// "censored"}, "spam": rule or null, "spoken": the speakable text, "" when it would be skipped}.
// The stored reader settings are used, with the language, emoji choice and moderation of the
// preset in force laid over them; nothing changes. `voice_test_text` draws a sample chat line of
// the language, seeded by the current Unix millisecond (two calls in one millisecond agree).
//
// Lives on: the check on the command's task, the preview on the blocking pool; the test text on
// the caller's thread.
// Errors: qv::voice_core::VoiceError (InvalidInput "texto vacío o demasiado largo").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/lang.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

struct ModerationPreviewArgs {
  std::string text;
  std::optional<voice_core::Lang> lang;
};
constexpr auto json_shape(std::type_identity<ModerationPreviewArgs>) {
  return json::record<ModerationPreviewArgs>("ModerationPreviewArgs",
                                             json::field("text", &ModerationPreviewArgs::text),
                                             json::field("lang", &ModerationPreviewArgs::lang));
}

struct TestTextArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
};
constexpr auto json_shape(std::type_identity<TestTextArgs>) {
  return json::record<TestTextArgs>("TestTextArgs", json::field("lang", &TestTextArgs::lang));
}

// The reader settings the preview judges with: the stored ones under the preset in force.
[[nodiscard]] voice_chat::Wire preview_reader_settings(const VoiceService& voice);
// The preview of an already checked text.
[[nodiscard]] json::OrderedValue moderation_preview(const std::string& text, std::optional<voice_core::Lang> lang,
                                                    const voice_chat::Wire& settings);
// The blocking work: the text check, the settings, the preview.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_moderation_preview(
    const VoiceService& voice, const ModerationPreviewArgs& args);

[[nodiscard]] std::string voice_test_text(const TestTextArgs& args, std::uint64_t now_ms);

}  // namespace qv::app::voice
