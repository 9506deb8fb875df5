// qv/voice_audio/devices.cpp - device lists, selector resolution and device error mapping.
#include "qv/voice_audio/devices.hpp"

#include "qv/json/json.hpp"
#include "qv/text/unicode.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace qv::voice_audio {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

std::string_view direction_name(Direction direction) {
  return direction == Direction::Output ? "output" : "input";
}

bool has_direction(const HostDevice& device, Direction direction) {
  return direction == Direction::Output ? device.has_output : device.has_input;
}

// Changes only the bytes A to Z, so multi-byte UTF-8 text passes through unaltered.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A device without a uid has no id, so build_record refuses it and it appears in no list. Host
// "Fake" with uid "usb:1" gives "Fake:usb:1".
std::optional<std::string> device_id(AudioHost& host, const HostDevice& device) {
  if (!device.uid) return std::nullopt;
  return fmt::format("{}:{}", host.name(), *device.uid);
}

// None both when the host has no default and when the default lacks a uid; no record is then
// marked default and a Default selector matches nothing.
std::optional<std::string> default_id(AudioHost& host, Direction direction) {
  const auto device = host.default_device(direction);
  if (!device) return std::nullopt;
  return device_id(host, *device);
}

// The record of a device in one direction, or none when its id or its format cannot be read.
std::optional<AudioDevice> build_record(AudioHost& host, const HostDevice& device, Direction direction,
                                        const std::optional<std::string>& default_device_id) {
  auto id = device_id(host, device);
  if (!id) return std::nullopt;
  // An unreadable format hides this one device instead of failing the whole list.
  const auto format = host.current_format(device, direction);
  if (!format) return std::nullopt;
  AudioDevice record;
  // The name fallback and the default comparison both read `id`, so they must come before it is
  // moved into the record.
  record.name = device.name.value_or(*id);
  record.is_default = default_device_id && *default_device_id == *id;
  record.id = std::move(*id);
  record.direction = direction;
  record.channels = format->channels;
  record.sample_rate = format->sample_rate;
  record.sample_format = format->format;
  return record;
}

// Pairs the record, which selectors are matched against, with the host's device, which is needed
// again to ask for its format.
struct Listed {
  HostDevice device;
  AudioDevice record;
};

// The default id is fetched once and compared with every device. A failed enumeration fails the
// call, while devices of the other direction or without a record are skipped, so an empty list is
// a valid result.
std::expected<std::vector<Listed>, VoiceError> list(AudioHost& host, Direction direction) {
  const auto default_device_id = default_id(host, direction);
  auto devices = host.devices();
  if (!devices) return std::unexpected(map_device_error(devices.error(), direction));
  std::vector<Listed> out;
  for (auto& device : *devices) {
    if (!has_direction(device, direction)) continue;
    auto record = build_record(host, device, direction, default_device_id);
    if (record) out.push_back({std::move(device), std::move(*record)});
  }
  return out;
}

std::expected<std::vector<AudioDevice>, VoiceError> records(AudioHost& host, Direction direction) {
  auto listed = list(host, direction);
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<AudioDevice> out;
  out.reserve(listed->size());
  for (auto& entry : *listed) out.push_back(std::move(entry.record));
  return out;
}

// The direct look-up of an `Id` selector: "<host>:<uid>" with the host's name without ASCII case.
std::optional<Listed> direct_lookup(AudioHost& host, std::string_view text) {
  // Splits at the first colon, so the uid may itself hold colons: "FAKE:usb:1" gives host "FAKE",
  // which matches "Fake", and uid "usb:1", which is compared exactly.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (ascii_lower(text.substr(0, colon)) != ascii_lower(host.name())) return std::nullopt;
  const std::string_view uid = text.substr(colon + 1);
  auto devices = host.devices();
  // The error is dropped here because resolve_output_device then calls list, which enumerates
  // again and reports a failure that persists.
  if (!devices) return std::nullopt;
  for (auto& device : *devices) {
    if (!device.uid || *device.uid != uid) continue;
    auto record = build_record(host, device, Direction::Output, default_id(host, Direction::Output));
    if (!record) return std::nullopt;
    return Listed{std::move(device), std::move(*record)};
  }
  return std::nullopt;
}

// Moves the match out of `listed`, so the caller must not use that entry afterwards. When several
// records match, the first in the host's order wins.
std::optional<Listed> pick(std::vector<Listed>& listed, const DeviceSelector& selector) {
  auto first = [&](auto&& match) -> std::optional<Listed> {
    for (auto& entry : listed) {
      if (match(entry.record)) return std::move(entry);
    }
    return std::nullopt;
  };
  switch (selector.by) {
    case DeviceSelector::By::Default:
      return first([](const AudioDevice& r) { return r.is_default; });
    case DeviceSelector::By::Id:
      return first([&](const AudioDevice& r) { return r.id == selector.value; });
    case DeviceSelector::By::Name: {
      // An exact name goes before a partial one: with "USB Audio Pro" listed ahead of "USB Audio",
      // the selector "USB Audio" takes the second. A pass without a match moves nothing, so the
      // next search still sees the full list.
      if (auto exact = first([&](const AudioDevice& r) { return r.name == selector.value; })) return exact;
      const std::string wanted = text::to_lower(selector.value);
      // Partial match without case: "usb" finds "USB Audio". An empty name is contained in every
      // name and takes the first device.
      return first([&](const AudioDevice& r) {
        return text::to_lower(r.name).find(wanted) != std::string::npos;
      });
    }
  }
  return std::nullopt;
}

// `value` is optional so that the reader can tell a missing field from an empty text.
struct SelectorWire {
  DeviceSelector::By by = DeviceSelector::By::Default;
  std::optional<std::string> value;
};

}  // namespace

// Stands outside the unnamed namespace because argument-dependent lookup for `By` searches the
// enum's enclosing namespace; SelectorWire is itself unnamed-namespace local, so its shape is
// declared there.
constexpr auto json_shape(std::type_identity<DeviceSelector::By>) {
  return json::enumeration<DeviceSelector::By>({{"default", DeviceSelector::By::Default},
                                                {"id", DeviceSelector::By::Id},
                                                {"name", DeviceSelector::By::Name}});
}

namespace {
constexpr auto json_shape(std::type_identity<SelectorWire>) {
  return json::record<SelectorWire>("DeviceSelector", json::field("by", &SelectorWire::by),
                                    json::field("value", &SelectorWire::value));
}
}  // namespace

json::OrderedValue write_audio_device(const AudioDevice& device) {
  json::OrderedValue out = json::OrderedValue::object();
  out["id"] = device.id;
  out["name"] = device.name;
  out["direction"] = std::string(direction_name(device.direction));
  out["is_default"] = device.is_default;
  out["channels"] = device.channels;
  out["sample_rate"] = device.sample_rate;
  out["sample_format"] = std::string(format_name(device.sample_format));
  return out;
}

std::string debug_form(const DeviceSelector& selector) {
  switch (selector.by) {
    case DeviceSelector::By::Default: return "Default";
    case DeviceSelector::By::Id: return "Id(" + voice_core::quote_text(selector.value) + ")";
    case DeviceSelector::By::Name: return "Name(" + voice_core::quote_text(selector.value) + ")";
  }
  return "Default";
}

std::expected<DeviceSelector, json::ReadError> read_device_selector(json::NodeView view) {
  auto wire = json::read_node<SelectorWire>(view);
  if (!wire) return std::unexpected(std::move(wire.error()));
  // A default selector ignores any `value` given; id and name require one, though it may be empty.
  if (wire->by == DeviceSelector::By::Default) return DeviceSelector::default_device();
  if (!wire->value) return std::unexpected(json::missing_field("value"));
  return DeviceSelector{wire->by, std::move(*wire->value)};
}

json::OrderedValue write_device_selector(const DeviceSelector& selector) {
  json::OrderedValue out = json::OrderedValue::object();
  switch (selector.by) {
    case DeviceSelector::By::Default: out["by"] = "default"; break;
    case DeviceSelector::By::Id: out["by"] = "id"; break;
    case DeviceSelector::By::Name: out["by"] = "name"; break;
  }
  // Left out for Default, matching read_device_selector, which needs no value there.
  if (selector.by != DeviceSelector::By::Default) out["value"] = selector.value;
  return out;
}

std::expected<std::vector<AudioDevice>, VoiceError> list_output_devices(AudioHost& host) {
  return records(host, Direction::Output);
}

std::expected<std::vector<AudioDevice>, VoiceError> list_input_devices(AudioHost& host) {
  return records(host, Direction::Input);
}

std::expected<ResolvedDevice, VoiceError> resolve_output_device(AudioHost& host,
                                                                const DeviceSelector& selector) {
  std::optional<Listed> chosen;
  // An Id goes first to the direct look-up, which tolerates a different case in the host part; if
  // that finds nothing, the full id is compared exactly against the list.
  if (selector.by == DeviceSelector::By::Id) chosen = direct_lookup(host, selector.value);
  if (!chosen) {
    auto listed = list(host, Direction::Output);
    if (!listed) return std::unexpected(std::move(listed.error()));
    chosen = pick(*listed, selector);
  }
  if (!chosen) {
    return std::unexpected(
        VoiceError(Code::AudioDevice, "no se encontró el dispositivo " + debug_form(selector)));
  }
  // Asks for the format again so that a failure now reaches the caller as an error. The config
  // carries this latest answer, while the record keeps the one read during the look-up.
  const auto format = host.current_format(chosen->device, Direction::Output);
  if (!format) return std::unexpected(map_device_error(format.error(), Direction::Output));
  const OutputConfig config{format->sample_rate, format->channels, format->format};
  return ResolvedDevice{std::move(chosen->device), std::move(chosen->record), config};
}

// Only input errors can become MicPermission; a denied output stays an AudioDevice error with the
// host's text.
VoiceError map_device_error(const HostError& error, Direction direction) {
  const std::string text = error.display();
  if (direction == Direction::Input) {
    if (error.kind == HostError::Kind::PermissionDenied) return VoiceError(Code::MicPermission);
    const std::string lower = ascii_lower(text);
    // Catches denials that arrive under another kind and show only in the text. The text is
    // lowered first, so markers must be written in lower case: "Access is denied." matches the
    // third.
    for (const std::string_view marker : {"0x80070005", "e_accessdenied", "access is denied"}) {
      if (lower.find(marker) != std::string::npos) return VoiceError(Code::MicPermission);
    }
  }
  return VoiceError(Code::AudioDevice, text);
}

}  // namespace qv::voice_audio
