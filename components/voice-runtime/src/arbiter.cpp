// qv/voice_runtime/arbiter.cpp - the output factory over the audio host.
#include "qv/voice_runtime/arbiter.hpp"

#include "qv/voice_audio/devices.hpp"
#include "qv/voice_audio/player.hpp"

namespace qv::voice_runtime {

// Builds a factory that, on each call, opens a new player on the host with one fixed device and
// volume. The closure shares ownership of the host and keeps its own copy of the device selector.
OutputFactory make_output_factory(std::shared_ptr<voice_audio::AudioHost> host,
                                  const voice_audio::DeviceSelector& device, float volume) {
  return [host = std::move(host), device, volume]() -> std::expected<OutputHandle, voice_core::VoiceError> {
    auto player = voice_audio::open_output(*host, device, volume);
    if (!player) {
      return std::unexpected(player.error());
    }
    return OutputHandle(std::move(*player));
  };
}

}  // namespace qv::voice_runtime
