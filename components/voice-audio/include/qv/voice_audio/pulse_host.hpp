// qv/voice_audio/pulse_host.hpp - the audio host over PulseAudio (or PipeWire's PulseAudio server).
//
// Sinks are output devices and sources input devices (monitors of sinks are left out); a device's
// stable name is its sink or source name and its shown name the description. Streams are bound to
// their sink (they never move to another one) and are fed from the stream's write callback on the
// connection's own thread. The connection is made on first use, without autospawning a server,
// and made again after the server went away.
// Lives on: any thread; calls block until the server answered (at most a few seconds).
// Errors: HostError.
#pragma once

#include "qv/voice_audio/audio_host.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qv::voice_audio {

// `server` as PulseAudio names servers ("unix:/run/user/1000/pulse/native"); none means the
// user's default server ($PULSE_SERVER or the session's).
[[nodiscard]] std::unique_ptr<AudioHost> make_pulse_host(std::optional<std::string> server = std::nullopt);

}  // namespace qv::voice_audio
