// qv/voice_audio/audio_output.hpp - the interface of an opened audio output.
//
// Mono 32-bit float samples go in at any rate; the output converts them to the device's rate and
// plays them. The voice pipeline writes each synthesized chunk, flushes after the last one and
// then polls `is_idle`, `stream_error` and `played_frames`; `playing_since` and `ends_at` plus
// `latency` tell when an utterance was heard.
// Lives on: any thread (implementations are thread-safe).
// Errors: qv::voice_core::VoiceError.
#pragma once

#include "qv/voice_core/error.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace qv::voice_audio {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  [[nodiscard]] virtual std::expected<void, voice_core::VoiceError> write(std::span<const float> samples,
                                                                         std::uint32_t sample_rate_hz) = 0;
  [[nodiscard]] virtual std::expected<void, voice_core::VoiceError> flush() = 0;
  // Drops everything queued and buffered; the stream keeps running.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool is_idle() const = 0;
  // Clamped to [0, 1]; NaN is 0. Heard from the next device buffer on.
  virtual void set_volume(float volume) = 0;
  // The first error the stream recorded, if any.
  [[nodiscard]] virtual std::optional<voice_core::VoiceError> stream_error() const = 0;
  // Frames taken by the device since opening, skipped ones included.
  [[nodiscard]] virtual std::optional<std::uint64_t> played_frames() const = 0;
  [[nodiscard]] virtual std::optional<std::chrono::steady_clock::time_point> playing_since() const = 0;
  [[nodiscard]] virtual std::optional<std::chrono::steady_clock::time_point> ends_at() const = 0;
  [[nodiscard]] virtual std::optional<std::chrono::duration<double>> latency() const = 0;
  [[nodiscard]] virtual std::optional<std::uint32_t> sample_rate() const = 0;
};

}  // namespace qv::voice_audio
