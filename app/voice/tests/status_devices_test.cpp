// tests/status_devices_test.cpp - `voice_status` and the device commands.
#include "voice/commands/devices.hpp"
#include "voice/commands/status.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::voice {
namespace status_devices_test {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

class StatusDevices : public test::CommandFixture {};

// Fills in a device whose id is its name behind "Fake:", so "mic" gives "Fake:mic" and a test can
// tell the two fields apart. `is_default` and the sample format keep their initial values, which
// the JSON check below relies on.
voice_audio::AudioDevice device(std::string id, voice_audio::Direction direction) {
  voice_audio::AudioDevice out;
  out.id = std::string("Fake:").append(id);
  out.name = id;
  out.direction = direction;
  out.channels = 2;
  out.sample_rate = 48000;
  return out;
}

// Stands in for the three device queries, so results do not depend on the machine. Only the input
// list can be made to fail, which lets a test see whether the outputs survive it; the compute list
// is empty unless a test replaces it.
DeviceLists scripted(bool inputs_fail) {
  DeviceLists lists;
  lists.inputs = [inputs_fail]() -> std::expected<std::vector<voice_audio::AudioDevice>, VoiceError> {
    if (inputs_fail) return std::unexpected(VoiceError(Code::MicPermission));
    return std::vector{device("mic", voice_audio::Direction::Input)};
  };
  lists.outputs = []() -> std::expected<std::vector<voice_audio::AudioDevice>, VoiceError> {
    return std::vector{device("speakers", voice_audio::Direction::Output)};
  };
  lists.compute = [] { return std::vector<voice_engine::ComputeDevice>{}; };
  return lists;
}

// Also checks that asking for the status is a pure query: the second answer has the same hardware
// part and neither call adds a status event.
TEST_F(StatusDevices, StatusFailsBeforeAnyStartThenAnswersInDeclaredOrder) {
  const auto before = run(voice_status(runtime_, service_));
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error().code, "VOICE_ENGINE_INIT");

  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.quality = voice_core::Quality::Small;
  // Fixes the quality by hand, so the "small" expected below is not left to the automatic choice.
  prefs.quality_auto = false;
  start(prefs);
  // Goes through the whole sink on each call, so a caller compares two counts instead of clearing
  // the events.
  const auto status_events = [this] {
    std::size_t count = 0;
    for (const auto& event : sink_->events()) count += event.kind() == voice_runtime::EventKind::Status ? 1 : 0;
    return count;
  };
  // Taken after the start, because events from starting up must not be blamed on the command.
  const std::size_t reported = status_events();
  const json::OrderedValue status = run(voice_status(runtime_, service_)).value();
  // The order of the keys is part of the contract here, hence a comparison with a list and not a
  // lookup per key.
  EXPECT_EQ(test::keys_of(status), (std::vector<std::string>{"hw", "plan", "quality", "engines", "reader", "models",
                                                             "asr", "catalog", "qvtts_version", "whisper_version"}));
  EXPECT_EQ(status["quality"], "small");
  EXPECT_TRUE(status["engines"].empty());
  EXPECT_TRUE(status["reader"]["speaking_seq"].is_null());
  const json::OrderedValue again = run(voice_status(runtime_, service_)).value();
  EXPECT_EQ(again["hw"], status["hw"]);
  EXPECT_EQ(status_events(), reported) << "the command emits no status event";
}

// A single list is run as a job without the service, so it works before any start and passes its
// error to the caller. The combined command needs the runtime and is refused even though its lists
// would work.
TEST_F(StatusDevices, TheTwoAudioListsNeedNoRuntimeAndFailWithTheirCode) {
  // Arguments are named first: GCC 12 mishandles temporaries in a coroutine's arguments.
  const DeviceLists working = scripted(false);
  const DeviceLists failing_inputs = scripted(true);
  const auto inputs = run(run_device_list_job(runtime_, working.inputs)).value();
  ASSERT_EQ(inputs.size(), 1U);
  EXPECT_EQ(json::to_text(inputs[0]),
            R"({"id":"Fake:mic","name":"mic","direction":"input","is_default":false,"channels":2,)"
            R"("sample_rate":48000,"sample_format":"f32"})");
  const auto failing = run(run_device_list_job(runtime_, failing_inputs.inputs));
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error().code, "VOICE_MIC_PERMISSION");
  EXPECT_EQ(run(voice_devices(runtime_, service_, working)).error().code, "VOICE_ENGINE_INIT");
}

// The combined answer treats a failed input list differently from the single job: no error, just
// an empty list and one warning, so a denied microphone does not hide the speakers.
TEST_F(StatusDevices, AFailingInputListIsEmptyWithOneWarningAndTheOutputsStillListed) {
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.device = voice_core::DeviceSpec::cuda(1);
  start(prefs);
  // Capture begins after the start, so the single warning expected below can only come from the
  // command.
  log::ScopedCapture logs;
  const DeviceLists failing_inputs = scripted(true);
  const json::OrderedValue devices = run(voice_devices(runtime_, service_, failing_inputs)).value();
  EXPECT_EQ(test::keys_of(devices), (std::vector<std::string>{"preference", "plan", "hw", "compute", "inputs", "outputs"}));
  EXPECT_EQ(json::to_text(devices["preference"]), R"({"cuda":1})");
  EXPECT_TRUE(devices["compute"].is_array());
  // An empty array and not null, so a reader of the answer can loop over it without a special
  // case.
  EXPECT_TRUE(devices["compute"].empty());
  EXPECT_TRUE(devices["inputs"].is_array());
  EXPECT_TRUE(devices["inputs"].empty());
  ASSERT_EQ(devices["outputs"].size(), 1U);
  EXPECT_EQ(devices["outputs"][0]["name"], "speakers");
  const auto warned = logs.sink().events_with_key("voice.audio_devices_failed");
  ASSERT_EQ(warned.size(), 1U);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_EQ(warned[0].text("error"), "sin permiso para usar el micrófono");
}

// One device of each form the "device" field can take: the plain string "cpu", an object such as
// {"vulkan":0}, and null for an accelerator that cannot be chosen by itself. The position in the
// list is kept.
TEST_F(StatusDevices, ComputeDevicesInTheLibrarysOrderWithTheirChoice) {
  start();
  DeviceLists lists = scripted(false);
  // Replaces just the compute query; the audio lists stay the working ones.
  lists.compute = [] {
    return std::vector<voice_engine::ComputeDevice>{
        {"CPU", "AMD Ryzen", voice_core::DeviceSpec::cpu(), 32, 16, voice_engine::ComputeKind::Cpu},
        {"Vulkan0", "Radeon", voice_core::DeviceSpec::vulkan(0), 8, 4, voice_engine::ComputeKind::IntegratedGpu},
        {"BLAS", "OpenBLAS", std::nullopt, 0, 0, voice_engine::ComputeKind::Accel}};
  };
  const json::OrderedValue devices = run(voice_devices(runtime_, service_, lists)).value();
  ASSERT_EQ(devices["compute"].size(), 3U);
  EXPECT_EQ(json::to_text(devices["compute"][1]),
            R"({"name":"Vulkan0","description":"Radeon","kind":"integrated_gpu","memory_total":8,"memory_free":4,)"
            R"("device":{"vulkan":0}})");
  EXPECT_EQ(devices["compute"][0]["device"], "cpu");
  EXPECT_TRUE(devices["compute"][2]["device"].is_null());
  EXPECT_EQ(devices["compute"][2]["kind"], "accel");
}

}  // namespace
}  // namespace status_devices_test
}  // namespace qv::app::voice
