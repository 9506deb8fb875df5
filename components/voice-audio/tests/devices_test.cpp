// devices_test.cpp - device lists, selector resolution and device errors on the fake host.
#include "qv/voice_audio/devices.hpp"

#include "qv/json/json.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "qv/voice_audio/output_stream.hpp"

#include <gtest/gtest.h>

namespace qv::voice_audio {
namespace devices_test {
namespace {

using voice_core::Code;
using Device = FakeHost::Device;

// Tests device listing, selector resolution, JSON forms, error mapping and output stream start
// against a fake host. Most tests take a fresh host from machine, change a field or two to set up
// a failure, then compare results and exact error texts. This helper builds an output device,
// stereo 48000 Hz F32 unless told otherwise. Ids appear as "Fake:" followed by the uid, so the
// uids given here return in the selectors and expectations.
Device output(std::string uid, std::string name, StreamFormat format = {48000, 2, SampleFormat::F32}) {
  Device device;
  device.uid = std::move(uid);
  device.name = std::move(name);
  device.output_format = format;
  return device;
}

FakeHost machine() {
  FakeHost host;
  // The names are chosen to collide: "usb" is the full name of the hdmi device and also part of
  // "Altavoces USB". The Ü gives the case-folding test a letter outside ASCII.
  host.devices_list = {
      output("usb-1", "Altavoces USB"),
      output("hdmi", "usb", {44100, 6, SampleFormat::I16}),
      output("pro", "Auriculares Über", {96000, 2, SampleFormat::F32}),
  };
  Device mic;
  mic.uid = "mic";
  mic.name = "Micrófono";
  mic.has_output = false;
  mic.has_input = true;
  host.devices_list.push_back(mic);
  // The defaults are indexes into devices_list, so 3 is the microphone pushed last. Reordering the
  // list means changing these too.
  host.default_output = 0;
  host.default_input = 3;
  return host;
}

TEST(Devices, ListsEachDirectionWithDefaultsAndFormats) {
  FakeHost host = machine();
  auto outputs = list_output_devices(host);
  ASSERT_TRUE(outputs.has_value());
  ASSERT_EQ(outputs->size(), 3U);
  EXPECT_EQ((*outputs)[0].id, "Fake:usb-1");
  EXPECT_TRUE((*outputs)[0].is_default);
  EXPECT_FALSE((*outputs)[1].is_default);
  EXPECT_EQ((*outputs)[1].channels, 6);
  EXPECT_EQ((*outputs)[1].sample_rate, 44100U);
  EXPECT_EQ((*outputs)[1].sample_format, SampleFormat::I16);

  auto inputs = list_input_devices(host);
  ASSERT_TRUE(inputs.has_value());
  // Only the microphone has an input, so the three outputs must not show up here.
  ASSERT_EQ(inputs->size(), 1U);
  EXPECT_EQ((*inputs)[0].direction, Direction::Input);
  EXPECT_TRUE((*inputs)[0].is_default);
}

TEST(Devices, UnreadableNamesFormatsAndIdsAreHandled) {
  FakeHost host = machine();
  // Each device loses something different: the first its name, the second its format, the third
  // its uid. Only the first is still listed, because its id can replace the name.
  host.devices_list[0].name.reset();
  host.devices_list[1].output_format = std::unexpected(HostError{HostError::Kind::Other, "i24"});
  host.devices_list[2].uid.reset();
  auto outputs = list_output_devices(host);
  ASSERT_TRUE(outputs.has_value());
  ASSERT_EQ(outputs->size(), 1U);
  EXPECT_EQ((*outputs)[0].name, "Fake:usb-1");  // the id stands in for the name

  auto named = resolve_output_device(host, DeviceSelector::id("Fake:hdmi"));
  ASSERT_FALSE(named.has_value());  // the device with the unreadable format cannot be chosen
  EXPECT_EQ(named.error().display(), "dispositivo de audio: no se encontró el dispositivo Id(\"Fake:hdmi\")");

  // A failure of the listing itself must come back as an error with the host's own text, not as an
  // empty list.
  host.list_error = HostError{HostError::Kind::Other, "Device disconnected"};
  auto failed = list_output_devices(host);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code(), Code::AudioDevice);
  EXPECT_EQ(failed.error().detail(), "Device disconnected");
}

// Runs each kind of selector against the same machine. A row with a uid expects that device; a row
// with a null uid expects an AudioDevice error with exactly the given message.
TEST(Devices, SelectorsResolveAsTheSettingsName) {
  struct Case {
    const char* what;
    DeviceSelector selector;
    const char* uid;  // nullptr: no device
    const char* message;
  };
  const Case cases[] = {
      {"default", DeviceSelector::default_device(), "usb-1", nullptr},
      {"id", DeviceSelector::id("Fake:hdmi"), "hdmi", nullptr},
      {"id, host without case", DeviceSelector::id("fAKE:pro"), "pro", nullptr},
      {"id without colon", DeviceSelector::id("Speakers"), nullptr,
       "no se encontró el dispositivo Id(\"Speakers\")"},
      {"id of another host", DeviceSelector::id("CoreAudio:hdmi"), nullptr,
       "no se encontró el dispositivo Id(\"CoreAudio:hdmi\")"},
      {"exact name before containment", DeviceSelector::name("usb"), "hdmi", nullptr},
      {"containment lower-cased", DeviceSelector::name("ALTAVOCES"), "usb-1", nullptr},
      {"Ü against ü", DeviceSelector::name("über"), "pro", nullptr},
      {"input devices are not outputs", DeviceSelector::name("Micrófono"), nullptr,
       "no se encontró el dispositivo Name(\"Micrófono\")"},
      {"quotes escaped", DeviceSelector::name("a\"b"), nullptr, "no se encontró el dispositivo Name(\"a\\\"b\")"},
  };
  for (const auto& c : cases) {
    // A new host for each row keeps the rows independent of each other.
    FakeHost host = machine();
    auto resolved = resolve_output_device(host, c.selector);
    if (c.uid != nullptr) {
      ASSERT_TRUE(resolved.has_value()) << c.what << ": " << resolved.error().display();
      EXPECT_EQ(resolved->device.uid, c.uid) << c.what;
    } else {
      ASSERT_FALSE(resolved.has_value()) << c.what;
      EXPECT_EQ(resolved.error().code(), Code::AudioDevice) << c.what;
      EXPECT_EQ(resolved.error().detail(), c.message) << c.what;
    }
  }
  // Here no device is named exactly "usb", so the same selector that chose hdmi above falls back
  // to the name that contains it.
  FakeHost host;
  host.devices_list = {output("usb-1", "Altavoces USB")};
  auto contained = resolve_output_device(host, DeviceSelector::name("usb"));
  ASSERT_TRUE(contained.has_value());
  EXPECT_EQ(contained->device.uid, "usb-1");

  // The device is still in the list, so this shows that a missing default is an error and not
  // replaced by the first output.
  host.default_output.reset();
  auto no_default = resolve_output_device(host, DeviceSelector::default_device());
  ASSERT_FALSE(no_default.has_value());
  EXPECT_EQ(no_default.error().detail(), "no se encontró el dispositivo Default");
}

// Uses hdmi because its rate, channel count and format all differ from the helper's defaults, so a
// config filled with those defaults would fail.
TEST(Devices, ResolvedConfigIsTheCurrentFormat) {
  FakeHost host = machine();
  auto resolved = resolve_output_device(host, DeviceSelector::id("Fake:hdmi"));
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->config.sample_rate, 44100U);
  EXPECT_EQ(resolved->config.channels, 6);
  EXPECT_EQ(resolved->config.sample_format, SampleFormat::I16);
}

TEST(Devices, RecordAndSelectorJson) {
  const AudioDevice device{"Fake:usb-1", "Altavoces USB", Direction::Output, true, 2, 48000, SampleFormat::F32};
  EXPECT_EQ(json::to_text(write_audio_device(device)),
            R"({"id":"Fake:usb-1","name":"Altavoces USB","direction":"output","is_default":true,)"
            R"("channels":2,"sample_rate":48000,"sample_format":"f32"})");

  // Writes each kind of selector and reads it back, so writer and reader must agree on the form,
  // including the default selector, which has no value to name.
  for (const auto& selector : {DeviceSelector::default_device(), DeviceSelector::id("Fake:x"),
                               DeviceSelector::name("Altavoces")}) {
    const auto text = json::to_text(write_device_selector(selector));
    auto back = json::read_text<DeviceSelector>(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, selector);
  }
  EXPECT_EQ(json::to_text(write_device_selector(DeviceSelector::id("x"))), R"({"by":"id","value":"x"})");
  // A selector by name without its value, and one with an unknown kind, must both be refused.
  EXPECT_FALSE(json::read_text<DeviceSelector>(R"({"by":"name"})").has_value());
  EXPECT_FALSE(json::read_text<DeviceSelector>(R"({"by":"speaker","value":"x"})").has_value());
}

TEST(Devices, PermissionErrorsNameTheMicrophoneOnlyForInput) {
  struct Case {
    HostError error;
    Direction direction;
    Code code;
  };
  // Input errors count as a missing microphone permission either by their kind or by a known
  // phrase or code in the text, in any letter case. The same signs on an output stay AudioDevice,
  // and then the detail must be the host's text unchanged.
  const Case cases[] = {
      {{HostError::Kind::PermissionDenied, {}}, Direction::Input, Code::MicPermission},
      {{HostError::Kind::Other, "Access Is Denied."}, Direction::Input, Code::MicPermission},
      {{HostError::Kind::Other, "hr=0x80070005"}, Direction::Input, Code::MicPermission},
      {{HostError::Kind::Other, "E_ACCESSDENIED"}, Direction::Input, Code::MicPermission},
      {{HostError::Kind::PermissionDenied, "access denied by the server"}, Direction::Output, Code::AudioDevice},
      {{HostError::Kind::Other, "access is denied"}, Direction::Output, Code::AudioDevice},
      {{HostError::Kind::Other, "Device disconnected"}, Direction::Input, Code::AudioDevice},
  };
  for (const auto& c : cases) {
    const auto mapped = map_device_error(c.error, c.direction);
    // The host's error text is printed on failure, since the rows have no label.
    EXPECT_EQ(mapped.code(), c.code) << c.error.display();
    if (c.code == Code::AudioDevice) {
      EXPECT_EQ(mapped.detail(), c.error.display());
    }
  }
}

TEST(OutputStream, SlotKeepsTheFirstRealError) {
  ErrorSlot slot;
  // These three kinds must leave the slot empty; if one of them filled it, the real error that
  // follows would be lost.
  slot.record({HostError::Kind::Xrun, {}});
  slot.record({HostError::Kind::RouteChanged, {}});
  slot.record({HostError::Kind::RealtimeRefused, {}});
  EXPECT_FALSE(slot.get().has_value());
  slot.record({HostError::Kind::Other, "unplugged"});
  slot.record({HostError::Kind::Other, "second"});
  ASSERT_TRUE(slot.get().has_value());
  // The second error must not replace the first, which is the one that tells what went wrong.
  EXPECT_EQ(slot.get()->detail(), "unplugged");
}

TEST(OutputStream, RefusesFormatsOutsideTheSevenAndReportsLayerErrors) {
  FakeHost host = machine();
  const HostDevice device{std::string("usb-1"), std::string("Altavoces USB"), true, false};
  // No start error is set on the host yet, so this refusal can come only from the format check.
  auto refused = start_output_stream(host, device, {48000, 2, SampleFormat::I24}, [](auto&&...) {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().detail(), "formato de salida no soportado: i24");

  // Now the format is accepted and the host itself fails, which shows that its error goes through
  // the mapping for outputs.
  host.start_error = HostError{HostError::Kind::PermissionDenied, "denied"};
  auto denied = start_output_stream(host, device, {48000, 2, SampleFormat::F32}, [](auto&&...) {});
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().code(), Code::AudioDevice);  // an output, not the microphone
  EXPECT_EQ(denied.error().detail(), "denied");
}

}  // namespace
}  // namespace devices_test
}  // namespace qv::voice_audio
