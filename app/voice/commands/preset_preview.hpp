// voice/commands/preset_preview.hpp - `voice_preset_preview`: hearing a preset before saving it.
//
// The preset (read as a save reads it, then normalised) speaks `text`, or its language's preview
// sentence, with its voice, language, quality, speed, volume and mastering (only when `enhance`
// is on) on the preview's own output; the reader and the stored presets are left alone. The text
// is checked first, before any blocking work and without cancelling the preview that plays; the
// blocking work then begins a preview, which ends the one that was playing.
//
// Lives on: the check on the command's task, the preview on the blocking pool.
// Errors: qv::voice_core::VoiceError (InvalidInput "texto vacío o demasiado largo", the missing
// runtime, the output's, the rendering's, Cancelled, AudioDevice for a stalled output).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "voice/preview.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

struct PresetPreviewArgs {
  voice_runtime::VoicePreset preset;
  std::optional<std::string> text;
};
constexpr auto json_shape(std::type_identity<PresetPreviewArgs>) {
  return json::record<PresetPreviewArgs>("PresetPreviewArgs", json::field("preset", &PresetPreviewArgs::preset),
                                         json::field("text", &PresetPreviewArgs::text));
}

// What the preview will speak; only the text can be refused.
[[nodiscard]] std::expected<PreviewRequest, voice_core::VoiceError> preset_preview_request(
    const PresetPreviewArgs& args);
// The blocking work: the rendering's figures as JSON.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_preset_preview(
    VoiceService& voice, PreviewRequest request);

}  // namespace qv::app::voice
