// qv/voice_audio/output_stream.hpp - a running output stream with its error slot.
//
// The slot keeps the first error the host reports during playback (route changes, refused
// real-time scheduling and buffer under- or overruns are not errors here). The render callback
// never touches the slot's lock; only the host's error thread and readers of the slot take it.
// Lives on: any thread; the slot is shared with the host's error callback.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include "qv/voice_audio/audio_host.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_core/error.hpp"

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::voice_audio {

class ErrorSlot {
 public:
  // Stores the error unless one is already there.
  void record(const HostError& error);
  [[nodiscard]] std::optional<voice_core::VoiceError> get() const;

 private:
  mutable std::mutex mutex_;  // held only for the copy in or out
  std::optional<voice_core::VoiceError> error_;
};

class OutputStream {
 public:
  OutputStream(std::shared_ptr<ErrorSlot> slot, std::unique_ptr<HostStream> stream)
      : slot_(std::move(slot)), stream_(std::move(stream)) {}

  [[nodiscard]] std::optional<voice_core::VoiceError> error() const { return slot_->get(); }

 private:
  std::shared_ptr<ErrorSlot> slot_;
  std::unique_ptr<HostStream> stream_;  // destroyed (stopped, released) with the stream
};

// Builds and starts a stream on the device. A format outside the seven output formats fails with
// AudioDevice "formato de salida no soportado: <name>".
[[nodiscard]] std::expected<OutputStream, voice_core::VoiceError> start_output_stream(
    AudioHost& host, const HostDevice& device, const OutputConfig& config, RenderCallback render);

}  // namespace qv::voice_audio
