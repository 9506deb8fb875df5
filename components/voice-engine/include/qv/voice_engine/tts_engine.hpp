// qv/voice_engine/tts_engine.hpp - what the voice pipeline sees of a speech engine.
//
// One engine is shared by several threads. Voices are handed out as `VoiceHandle`s, shared objects
// whose concrete kind belongs to the engine that made them; an engine refuses another's handles.
// Samples reach the caller only through the chunk sink, on the calling thread, while the
// synthesis runs: the sink must not call the same engine again.
// Lives on: any thread.
// Errors: qv::voice_core::VoiceError; an exception thrown by a sink leaves `synthesize` after the
// engine has returned.
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/synth_options.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv::voice_engine {

// The base of every engine's voice kind.
class Voice {
 public:
  virtual ~Voice() = default;
};

using VoiceHandle = std::shared_ptr<const Voice>;

// A voice name or a handle.
using VoiceRef = std::variant<std::string, VoiceHandle>;

// Receives one chunk of mono samples at the engine's rate; false stops the synthesis.
using ChunkSink = std::function<bool(std::span<const float>)>;

struct SynthStats {
  std::uint64_t audio_ms = 0;        // duration of the delivered audio
  std::uint64_t synth_ms = 0;        // wall time of the synthesis
  std::uint64_t first_chunk_ms = 0;  // until the first chunk reached the sink; 0 without one
  float rtf = 0.0F;                  // synth_ms / audio_ms; 0 without audio

  friend bool operator==(const SynthStats&, const SynthStats&) = default;
};

struct EngineInfo {
  std::string id;
  voice_core::DeviceSpec device;
  std::uint32_t sample_rate = 1;
  voice_core::Lang lang = voice_core::Lang::Es;

  friend bool operator==(const EngineInfo&, const EngineInfo&) = default;
};

class TtsEngine {
 public:
  virtual ~TtsEngine() = default;

  [[nodiscard]] virtual EngineInfo info() const = 0;
  [[nodiscard]] virtual std::expected<SynthStats, voice_core::VoiceError> synthesize(
      std::string_view text, const VoiceRef& voice, const voice_core::SynthOptions& options,
      const ChunkSink& sink) = 0;
  [[nodiscard]] virtual std::expected<VoiceHandle, voice_core::VoiceError> voice_named(std::string_view name) = 0;
  [[nodiscard]] virtual std::expected<VoiceHandle, voice_core::VoiceError> voice_from_audio(
      std::span<const float> samples, std::uint32_t sample_rate) = 0;
  [[nodiscard]] virtual std::expected<VoiceHandle, voice_core::VoiceError> voice_from_state(
      const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual std::expected<void, voice_core::VoiceError> save_voice_state(
      const VoiceRef& voice, const std::filesystem::path& target) = 0;
};

}  // namespace qv::voice_engine
