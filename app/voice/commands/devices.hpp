// voice/commands/devices.hpp - the compute and audio devices the voice system can use.
//
// `voice_devices` answers, from the running runtime, the configured compute device, the engine
// plan, the hardware, the engine library's compute devices and both audio lists; a failing audio
// list is answered as [] with one WARN "voice.audio_devices_failed" and never fails the command.
// `voice_input_devices` and `voice_output_devices` need no service and no runtime: each runs its
// list on the blocking pool, and a failing list is the command's failure.
//
// Lives on: the command's task; every enumeration on the blocking pool (the libraries block).
// Errors: platform::CommandError.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_engine/compute_device.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

using AudioDeviceList = std::function<std::expected<std::vector<voice_audio::AudioDevice>, voice_core::VoiceError>()>;

// Where the lists come from; the machine's by default, stand-ins in tests.
struct DeviceLists {
  AudioDeviceList inputs;
  AudioDeviceList outputs;
  std::function<std::vector<voice_engine::ComputeDevice>()> compute;
};

// The system's sound server and the engine library.
[[nodiscard]] DeviceLists system_device_lists();

// The list, or [] after one WARN "voice.audio_devices_failed" {error}.
[[nodiscard]] std::vector<voice_audio::AudioDevice> devices_or_empty(
    std::expected<std::vector<voice_audio::AudioDevice>, voice_core::VoiceError> listed);

// {"preference", "plan", "hw", "compute", "inputs", "outputs"}.
[[nodiscard]] json::OrderedValue voice_devices_json(const voice_runtime::VoiceRuntime& runtime, const DeviceLists& lists);

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_devices(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, DeviceLists lists);
// The list as a JSON array, or its failure.
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> run_device_list_job(async::Runtime& runtime,
                                                                                            AudioDeviceList list);

}  // namespace qv::app::voice
