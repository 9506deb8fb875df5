// voice/preview.cpp - the preview slot, the text check and a preview's playback.
#include "voice/preview.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_runtime/runtime/render.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Plays a short voice sample on its own audio output and lets a newer request cancel the older
// one. A caller takes a flag from the slot and passes it to the playback, which checks it at each
// chunk, after rendering and between short drain rounds. Whatever ends playback early, the output
// is stopped before the error is returned.
constexpr log::Target kLog{"voice"};
constexpr auto kDrainRound = std::chrono::milliseconds(50);
constexpr auto kDrainPoll = std::chrono::milliseconds(2);

VoiceError cancelled() { return VoiceError(Code::Cancelled); }

// Flushes, then waits at most 50 ms for the output to have played everything queued.
bool drain(voice_audio::AudioOutput& output) {
  if (!output.flush()) return false;
  const auto until = std::chrono::steady_clock::now() + kDrainRound;
  while (!output.is_idle()) {
    // The short round returns control to the caller, which can then look at the cancel flag and
    // the overall limit.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kDrainPoll);
  }
  return true;
}

}  // namespace

voice_runtime::CancelFlag PreviewSlot::begin() {
  voice_runtime::CancelFlag fresh;
  voice_runtime::CancelFlag replaced;
  {
    std::lock_guard lock(mutex_);
    // Exchanging under one lock gives concurrent callers different flags to replace, so no earlier
    // preview is left uncancelled. The raise itself happens after unlocking.
    replaced = std::exchange(current_, fresh);
  }
  replaced.cancel();
  return fresh;
}

void PreviewSlot::raise() {
  voice_runtime::CancelFlag current;
  {
    std::lock_guard lock(mutex_);
    current = current_;
  }
  current.cancel();
}

std::expected<std::string, VoiceError> clean_preview_text(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  // Counts characters, not bytes: "¡Hola!" is 6 here although it takes 7 bytes in UTF-8. Exactly
  // 300 pass and 301 are refused.
  const std::size_t count = text::scalar_count(trimmed);
  if (count == 0 || count > kMaxPreviewChars) {
    return std::unexpected(VoiceError(Code::InvalidInput, "texto vacío o demasiado largo"));
  }
  return std::string(trimmed);
}

std::string_view preview_sentence(voice_core::Lang lang) {
  switch (lang) {
    case voice_core::Lang::Es: return "¡Hola! Así suena esta voz.";
    case voice_core::Lang::En: return "Hi! This is how this voice sounds.";
    case voice_core::Lang::Pt: return "Olá! É assim que esta voz soa.";
    case voice_core::Lang::Fr: return "Bonjour ! Voici comment sonne cette voix.";
    case voice_core::Lang::De: return "Hallo! So klingt diese Stimme.";
    case voice_core::Lang::It: return "Ciao! Ecco come suona questa voce.";
    case voice_core::Lang::Nl: return "Hallo! Zo klinkt deze stem.";
  }
  // Reached only for a value outside the listed languages; Spanish is the fallback.
  return "¡Hola! Así suena esta voz.";
}

std::expected<voice_engine::SynthStats, VoiceError> play_preview(const voice_runtime::VoiceRuntime& runtime,
                                                                const PreviewOutput& open_output,
                                                                const PreviewRequest& request,
                                                                const voice_runtime::CancelFlag& cancel) {
  // Calling an empty std::function would throw, so a missing opener is turned into a device error
  // first.
  if (!open_output) return std::unexpected(VoiceError(Code::AudioDevice, "sin salida de audio para la vista previa"));
  // NaN needs its own case because std::clamp would hand it back unchanged. Otherwise 1.7 becomes
  // 1.0 and -0.2 becomes 0.0.
  const float volume = std::isnan(request.volume) ? 0.0F : std::clamp(request.volume, 0.0F, 1.0F);
  auto opened = open_output(request.device, volume);
  if (!opened) return std::unexpected(opened.error());
  // Borrowed from `opened`, which owns the output until this function returns.
  voice_audio::AudioOutput& output = **opened;

  // The sink can only answer false, so the device's error is kept here for use after the render.
  std::optional<VoiceError> send_failure;
  const voice_engine::ChunkSink sink = [&](std::span<const float> samples) {
    if (cancel.cancelled()) return false;
    if (auto sent = output.write(samples, kPreviewSampleRateHz); !sent) {
      send_failure = sent.error();
      return false;
    }
    return true;
  };
  auto rendered = voice_runtime::render_text(runtime, request.text, request.lang, request.voice, request.quality,
                                             request.options, request.speed, request.master, sink);
  // Tested before the render's own result, so the caller sees the device error that made the sink
  // stop.
  if (send_failure) {
    output.stop();
    return std::unexpected(*send_failure);
  }
  if (!rendered) {
    output.stop();
    // A render stopped by the sink doesn't by itself tell why; the flag separates a cancellation
    // from a real synthesis error.
    return std::unexpected(cancel.cancelled() ? cancelled() : rendered.error());
  }
  // The flag may be raised after the last chunk was accepted, when the render succeeds but queued
  // audio is still playing.
  if (cancel.cancelled()) {
    output.stop();
    return std::unexpected(cancelled());
  }

  async::Clock& clock = runtime.clock();
  const std::int64_t deadline = clock.mono_deadline(kPreviewDrainLimitMs);
  for (;;) {
    // Draining comes first, so a preview that finishes playing in this round succeeds even if it
    // was cancelled meanwhile. The limit is checked only between rounds and can be overrun by
    // about one round.
    if (drain(output)) return *rendered;
    if (cancel.cancelled()) {
      output.stop();
      return std::unexpected(cancelled());
    }
    if (clock.mono_ms() > deadline) {
      output.stop();
      kLog.warn("voice.preview.stalled", {{"waited_ms", kPreviewDrainLimitMs}});
      return std::unexpected(VoiceError(Code::AudioDevice, "la salida no terminó de reproducir"));
    }
  }
}

json::OrderedValue render_stats_json(const voice_engine::SynthStats& stats) {
  json::OrderedValue out = json::OrderedValue::object();
  out["audio_ms"] = stats.audio_ms;
  out["synth_ms"] = stats.synth_ms;
  out["first_chunk_ms"] = stats.first_chunk_ms;
  // JSON has no NaN or infinity, so such a ratio is written as null.
  out["rtf"] = std::isfinite(stats.rtf) ? json::OrderedValue(json::f32(stats.rtf)) : json::OrderedValue(nullptr);
  return out;
}

}  // namespace qv::app::voice
