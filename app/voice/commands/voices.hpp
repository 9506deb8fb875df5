// voice/commands/voices.hpp - the voice choice commands: list, make active, preview.
//
// `voice_voices_list` answers the catalogue's voices whose language is exactly the code, in
// catalogue order, else the 23 built-in voices (natives of the language first), all as built-in
// records of that language. `voice_set_active` takes only built-in ids of the asked language (an
// id of another language is refused before anything is written) and the empty id (back to the
// default voice); it records the voice in "voices/active.json", tells the reader, moves the
// preset in force of that language to it, publishes "voice://presets" and changes the settings
// in force, which the caller then stores. `voice_preview` speaks a text with a voice on the
// preview's own output with the stored volume, speed and synthesis options, without mastering.
//
// Lives on: the checks on the command's task, the work on the blocking pool.
// Errors: qv::voice_core::VoiceError (InvalidInput "solo voces integradas", "la voz {} no es del
// idioma {}", "texto vacío o demasiado largo"; resolution, file, output and rendering errors).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/voice_core/lang.hpp"
#include "voice/preview.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

struct VoicesListArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
};
constexpr auto json_shape(std::type_identity<VoicesListArgs>) {
  return json::record<VoicesListArgs>("VoicesListArgs", json::field("lang", &VoicesListArgs::lang));
}

struct SetActiveArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string voice_id;  // empty: back to the default voice
};
constexpr auto json_shape(std::type_identity<SetActiveArgs>) {
  return json::record<SetActiveArgs>("SetActiveArgs", json::field("lang", &SetActiveArgs::lang),
                                     json::field("voiceId", &SetActiveArgs::voice_id));
}

struct VoicePreviewArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::optional<std::string> text;
  std::optional<std::string> voice_id;
};
constexpr auto json_shape(std::type_identity<VoicePreviewArgs>) {
  return json::record<VoicePreviewArgs>("VoicePreviewArgs", json::field("lang", &VoicePreviewArgs::lang),
                                        json::field("text", &VoicePreviewArgs::text),
                                        json::field("voiceId", &VoicePreviewArgs::voice_id));
}

[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_voices_list(
    const voice_runtime::VoiceRuntime& runtime, const VoicesListArgs& args);

// The form check, before any work.
[[nodiscard]] std::expected<void, voice_core::VoiceError> check_set_active(const SetActiveArgs& args);
// The blocking work; the settings in force after the change (not yet stored).
[[nodiscard]] std::expected<VoicePrefs, voice_core::VoiceError> voice_set_active(VoiceService& voice,
                                                                                const SetActiveArgs& args);

// The text to speak, or the text's refusal.
[[nodiscard]] std::expected<std::string, voice_core::VoiceError> voice_preview_text(const VoicePreviewArgs& args);
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_preview(VoiceService& voice,
                                                                                     const VoicePreviewArgs& args,
                                                                                     std::string text);

}  // namespace qv::app::voice
