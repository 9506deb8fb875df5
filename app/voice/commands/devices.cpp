// voice/commands/devices.cpp - device lists, their JSON and their blocking jobs.
#include "voice/commands/devices.hpp"

#include <optional>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/voice_audio/pulse_host.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_runtime/runtime/status.hpp"

namespace qv::app::voice {
namespace {

// Turns device enumerations into JSON, either as one combined report or as a single audio list.
// The enumerations arrive as callables, so the code that shapes the answer does not depend on
// where the devices come from. Both routes build their audio arrays with audio_list_json, and they
// part only over a failed list: the report goes through devices_or_empty, while
// run_device_list_job turns the error into a command error.
constexpr log::Target kLog{"voice"};

// Indexed by the numeric value of a compute device's kind, so the order must match the enumerators
// and a new kind needs its string here; value 1 reads "gpu".
constexpr const char* kComputeKinds[] = {"cpu", "gpu", "integrated_gpu", "accel"};

json::OrderedValue compute_json(const voice_engine::ComputeDevice& device) {
  json::OrderedValue out = json::OrderedValue::object();
  out["name"] = device.name;
  out["description"] = device.description;
  out["kind"] = kComputeKinds[static_cast<std::size_t>(device.kind)];
  out["memory_total"] = device.memory_total;
  out["memory_free"] = device.memory_free;
  // A device without a spec keeps the key with null, so the entries share the same six keys.
  out["device"] = device.device_spec ? voice_core::write_device_spec(*device.device_spec) : json::OrderedValue(nullptr);
  return out;
}

json::OrderedValue audio_list_json(const std::vector<voice_audio::AudioDevice>& devices) {
  json::OrderedValue out = json::OrderedValue::array();
  for (const auto& device : devices) out.push_back(voice_audio::write_audio_device(device));
  return out;
}

}  // namespace

DeviceLists system_device_lists() {
  DeviceLists lists;
  // Filling in the lists enumerates nothing yet: make_pulse_host is called inside the callable,
  // again on each call.
  lists.inputs = [] { return voice_audio::list_input_devices(*voice_audio::make_pulse_host()); };
  lists.outputs = [] { return voice_audio::list_output_devices(*voice_audio::make_pulse_host()); };
  lists.compute = [] { return voice_engine::list_compute_devices(); };
  return lists;
}

std::vector<voice_audio::AudioDevice> devices_or_empty(
    std::expected<std::vector<voice_audio::AudioDevice>, voice_core::VoiceError> listed) {
  if (listed) return std::move(*listed);
  kLog.warn("voice.audio_devices_failed", {{"error", listed.error().display()}});
  return {};
}

json::OrderedValue voice_devices_json(const voice_runtime::VoiceRuntime& runtime, const DeviceLists& lists) {
  json::OrderedValue out = json::OrderedValue::object();
  out["preference"] = voice_core::write_device_spec(runtime.config().reader_device);
  out["plan"] = json::write(voice_runtime::hardware_plan(runtime));
  out["hw"] = json::write(runtime.hardware());
  json::OrderedValue compute = json::OrderedValue::array();
  for (const auto& device : lists.compute()) compute.push_back(compute_json(device));
  out["compute"] = std::move(compute);
  // The two audio lists fail independently: if the inputs fail and two outputs are found, "inputs"
  // is [] and "outputs" still has two entries.
  out["inputs"] = audio_list_json(devices_or_empty(lists.inputs()));
  out["outputs"] = audio_list_json(devices_or_empty(lists.outputs()));
  return out;
}

// The callables are moved into the job, which then owns them while this coroutine is suspended and
// the job runs on the pool.
boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_devices(async::Runtime& runtime,
                                                                        std::shared_ptr<VoiceService> service,
                                                                        DeviceLists lists) {
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [lists = std::move(lists)](RuntimeHandle& running)
      -> std::expected<json::OrderedValue, voice_core::VoiceError> { return voice_devices_json(*running, lists); };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> run_device_list_job(async::Runtime& runtime,
                                                                              AudioDeviceList list) {
  // Holds one of three states: empty for a lost job, an error for a list that failed, or the
  // devices. The checks below must keep this order, since the inner result can be read only once
  // the optional is known to be set.
  std::optional<std::expected<std::vector<voice_audio::AudioDevice>, voice_core::VoiceError>> outcome;
  try {
    auto pending = runtime.run_blocking([list = std::move(list)] { return list(); });
    outcome = co_await std::move(pending);
  } catch (...) {
    // An exception from starting, running or awaiting the job ends here as an empty outcome,
    // reported below as COMMON_INTERNAL instead of leaving the coroutine.
    outcome.reset();
  }
  if (!outcome) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  if (!*outcome) co_return std::unexpected(command_error_from_voice(outcome->error()));
  co_return audio_list_json(**outcome);
}

}  // namespace qv::app::voice
