// voice/commands/preset_preview.cpp - a preset's preview on its own output.
#include "voice/commands/preset_preview.hpp"

#include <utility>

#include "qv/voice_runtime/preset_ops.hpp"

namespace qv::app::voice {

// Turns an unsaved preset into a preview request, then plays it and answers with the rendering's
// figures. The request is filled in two steps: preset_preview_request sets the text and the
// preset's values without needing a service, and voice_preset_preview adds the output device from
// the current settings just before playing.
std::expected<PreviewRequest, voice_core::VoiceError> preset_preview_request(const PresetPreviewArgs& args) {
  const voice_runtime::VoicePreset preset = voice_runtime::normalize_preset(args.preset);
  PreviewRequest request;
  if (args.text) {
    auto cleaned = clean_preview_text(*args.text);
    if (!cleaned) return std::unexpected(cleaned.error());
    request.text = std::move(*cleaned);
  } else {
    request.text = std::string(preview_sentence(preset.lang));
  }
  request.lang = preset.lang;
  request.voice = preset.voice;
  request.quality = preset.quality;
  request.speed = preset.speed;
  if (preset.enhance) request.master = preset.master;
  request.volume = preset.volume;
  return request;
}

std::expected<json::OrderedValue, voice_core::VoiceError> voice_preset_preview(VoiceService& voice,
                                                                               PreviewRequest request) {
  // Begun before the runtime check, so an earlier preview is ended even when this call then fails
  // for lack of a runtime. The same flag goes to play_preview, which lets a later preview cancel
  // this one.
  const voice_runtime::CancelFlag cancel = voice.preview_cancel().begin();
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  request.device = voice.settings().output;
  auto stats = play_preview(**running, voice.preview_output(), request, cancel);
  if (!stats) return std::unexpected(stats.error());
  return render_stats_json(*stats);
}

}  // namespace qv::app::voice
