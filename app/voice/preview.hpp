// voice/preview.hpp - one preview at a time: the cancel slot, the text check and the playback.
//
// A preview (of a preset or of a voice) speaks a short text on an audio output of its own, never
// the reader's. `PreviewSlot` holds the cancel flag of the newest preview: `begin` puts a fresh
// flag in and raises the one it replaced, so the preview that was playing ends with Cancelled at
// its next chunk or drain round (at most 50 ms); `raise` stops the current one (voice_skip).
// `play_preview` renders into the output while it synthesises and then waits for the output to
// drain. An output that has not drained 60 s after the rendering ended is a stalled device:
// AudioDevice "la salida no terminó de reproducir", logged WARN "voice.preview.stalled".
//
// Lives on: any thread. The slot's mutex is held only to swap the flag; `play_preview` blocks its
// caller (the blocking pool) for the synthesis and the playback.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/voice_audio/audio_output.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/synth_options.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_engine/tts_engine.hpp"
#include "qv/voice_runtime/cancel_flag.hpp"

namespace qv::voice_runtime {
class VoiceRuntime;
}

namespace qv::app::voice {

inline constexpr std::size_t kMaxPreviewChars = 300;
inline constexpr std::int64_t kPreviewDrainLimitMs = 60'000;
inline constexpr std::uint32_t kPreviewSampleRateHz = 24'000;

// Opens a preview's own output on a device at a volume (0..1).
using PreviewOutput = std::function<std::expected<std::unique_ptr<voice_audio::AudioOutput>, voice_core::VoiceError>(
    const voice_audio::DeviceSelector& device, float volume)>;

class PreviewSlot {
 public:
  // A fresh flag for the preview that starts now; the flag it replaces is raised.
  [[nodiscard]] voice_runtime::CancelFlag begin();
  // Raises the current preview's flag.
  void raise();

 private:
  std::mutex mutex_;  // held only to swap the flag
  voice_runtime::CancelFlag current_;
};

// The text trimmed of white space, or InvalidInput "texto vacío o demasiado largo" when nothing
// or more than 300 characters (Unicode scalar values) remain.
[[nodiscard]] std::expected<std::string, voice_core::VoiceError> clean_preview_text(std::string_view text);

// The language's default preview sentence ("¡Hola! Así suena esta voz.").
[[nodiscard]] std::string_view preview_sentence(voice_core::Lang lang);

struct PreviewRequest {
  std::string text;
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string voice;
  std::optional<voice_core::Quality> quality;  // none: the runtime's quality
  voice_core::SynthOptions options;
  float speed = 1.0F;  // the speed factor
  std::optional<voice_dsp::MasterConfig> master;
  voice_audio::DeviceSelector device;
  float volume = 1.0F;
};

// Opens the output, renders into it and waits until it has played; the rendering's figures.
[[nodiscard]] std::expected<voice_engine::SynthStats, voice_core::VoiceError> play_preview(
    const voice_runtime::VoiceRuntime& runtime, const PreviewOutput& open_output, const PreviewRequest& request,
    const voice_runtime::CancelFlag& cancel);

// {"audio_ms", "synth_ms", "first_chunk_ms", "rtf"}: rtf null when not finite.
[[nodiscard]] json::OrderedValue render_stats_json(const voice_engine::SynthStats& stats);

}  // namespace qv::app::voice
