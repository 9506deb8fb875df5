// qv/voice_audio/output_stream.cpp - starting an output stream and keeping its first error.
#include "qv/voice_audio/output_stream.hpp"

#include <string>

namespace qv::voice_audio {

using voice_core::Code;
using voice_core::VoiceError;

// Opens and starts an output stream and keeps the first lasting error it reports. The host's error
// callback feeds record(), which may run on the host's thread while get() is called from another,
// so a mutex guards the slot. Route changes, refused realtime priority and xruns are dropped, as
// the stream goes on after them.
void ErrorSlot::record(const HostError& error) {
  using Kind = HostError::Kind;
  if (error.kind == Kind::RouteChanged || error.kind == Kind::RealtimeRefused || error.kind == Kind::Xrun) {
    return;
  }
  VoiceError mapped = map_device_error(error, Direction::Output);
  const std::lock_guard lock(mutex_);
  if (!error_) error_ = std::move(mapped);
}

std::optional<VoiceError> ErrorSlot::get() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

std::expected<OutputStream, VoiceError> start_output_stream(AudioHost& host, const HostDevice& device,
                                                            const OutputConfig& config,
                                                            RenderCallback render) {
  if (!is_output_format(config.sample_format)) {
    return std::unexpected(VoiceError(
        Code::AudioDevice, "formato de salida no soportado: " + std::string(format_name(config.sample_format))));
  }
  auto slot = std::make_shared<ErrorSlot>();
  const StreamFormat format{config.sample_rate, config.channels, config.sample_format};
  // The callback shares ownership of the slot, so an error reported during the build or the start
  // already has somewhere to go.
  auto stream = host.build_output_stream(device, format, std::move(render),
                                         [slot](const HostError& error) { slot->record(error); });
  if (!stream) return std::unexpected(map_device_error(stream.error(), Direction::Output));
  auto started = (*stream)->start();
  // Returning here destroys the stream that was built.
  if (!started) return std::unexpected(map_device_error(started.error(), Direction::Output));
  return OutputStream(std::move(slot), std::move(*stream));
}

}  // namespace qv::voice_audio
