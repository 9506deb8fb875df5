// qv/voice_audio/devices.hpp - audio devices as records, device selectors, and their resolution.
//
// A device id is the host's name, a colon and the device's stable name ("PulseAudio:<sink>").
// `resolve_output_device` turns the selector kept in the voice settings into one output device
// and the stream configuration to use on it.
// Lives on: any thread (no state between calls; each call blocks on the host).
// Errors: qv::voice_core::VoiceError.
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_audio/audio_host.hpp"
#include "qv/voice_core/error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <vector>

namespace qv::voice_audio {

struct AudioDevice {
  std::string id;
  std::string name;
  Direction direction = Direction::Output;
  bool is_default = false;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  SampleFormat sample_format = SampleFormat::F32;

  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// {"id", "name", "direction", "is_default", "channels", "sample_rate", "sample_format"}.
[[nodiscard]] json::OrderedValue write_audio_device(const AudioDevice& device);

struct DeviceSelector {
  enum class By : std::uint8_t { Default, Id, Name };
  By by = By::Default;
  std::string value;  // unused for Default

  [[nodiscard]] static DeviceSelector default_device() { return {}; }
  [[nodiscard]] static DeviceSelector id(std::string text) { return {By::Id, std::move(text)}; }
  [[nodiscard]] static DeviceSelector name(std::string text) { return {By::Name, std::move(text)}; }

  friend bool operator==(const DeviceSelector&, const DeviceSelector&) = default;
};

// Default, Id("...") or Name("...") with the text quoted and escaped.
[[nodiscard]] std::string debug_form(const DeviceSelector& selector);

// {"by": "default"} / {"by": "id", "value": text} / {"by": "name", "value": text}.
[[nodiscard]] std::expected<DeviceSelector, json::ReadError> read_device_selector(json::NodeView view);
[[nodiscard]] json::OrderedValue write_device_selector(const DeviceSelector& selector);

constexpr auto json_shape(std::type_identity<DeviceSelector>) {
  return json::custom<DeviceSelector>(&read_device_selector, &write_device_selector);
}

struct OutputConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat sample_format = SampleFormat::F32;
};

struct ResolvedDevice {
  HostDevice device;
  AudioDevice record;
  OutputConfig config;
};

[[nodiscard]] std::expected<std::vector<AudioDevice>, voice_core::VoiceError> list_output_devices(
    AudioHost& host);
[[nodiscard]] std::expected<std::vector<AudioDevice>, voice_core::VoiceError> list_input_devices(
    AudioHost& host);

// Default: the default output; Id: a direct look-up of "<host>:<uid>" (host name without case),
// then the listed ids; Name: an exact name, then lower-cased containment. No match:
// AudioDevice "no se encontró el dispositivo <debug form>".
[[nodiscard]] std::expected<ResolvedDevice, voice_core::VoiceError> resolve_output_device(
    AudioHost& host, const DeviceSelector& selector);

// A layer error as a VoiceError. Permission errors (by kind, or by an access-denied text) are
// MicPermission only for input devices; for output they are AudioDevice with the layer's text.
[[nodiscard]] voice_core::VoiceError map_device_error(const HostError& error, Direction direction);

}  // namespace qv::voice_audio
