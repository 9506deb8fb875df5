// qv/voice_core/device_spec.hpp - the compute device wanted for the speech engine.
//
// A kind plus, for CUDA and Vulkan, a device index. `to_string` gives the text form used in log
// fields and messages ("auto", "cpu", "metal", "cuda:0", "vulkan:2"). In JSON (voice settings,
// calibration and benchmark files) it is "auto", "cpu", "metal", {"cuda": n} or {"vulkan": n}.
// Lives on: any thread (plain value).
// Errors: qv::json::ReadError (reading the JSON form).
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::voice_core {

struct DeviceSpec {
  enum class Kind : std::uint8_t { Auto, Cpu, Metal, Cuda, Vulkan };

  Kind kind = Kind::Auto;
  std::uint32_t index = 0;  // read only for Cuda and Vulkan

  [[nodiscard]] static DeviceSpec automatic() { return {Kind::Auto, 0}; }
  [[nodiscard]] static DeviceSpec cpu() { return {Kind::Cpu, 0}; }
  [[nodiscard]] static DeviceSpec metal() { return {Kind::Metal, 0}; }
  [[nodiscard]] static DeviceSpec cuda(std::uint32_t n) { return {Kind::Cuda, n}; }
  [[nodiscard]] static DeviceSpec vulkan(std::uint32_t n) { return {Kind::Vulkan, n}; }

  friend bool operator==(const DeviceSpec& a, const DeviceSpec& b) {
    const bool indexed = a.kind == Kind::Cuda || a.kind == Kind::Vulkan;
    return a.kind == b.kind && (!indexed || a.index == b.index);
  }
};

[[nodiscard]] std::string to_string(const DeviceSpec& spec);

// Index of a backend device named like "CUDA", "cuda3" or "Vulkan+12" for a family prefix:
// prefix compared without ASCII case, nothing after it is 0, else a decimal u32 with optional '+'.
[[nodiscard]] std::optional<std::uint32_t> device_index(std::string_view name, std::string_view prefix);

// The JSON form. The three plain kinds also read as {"cpu": null}; "cuda" without an index fails
// with "invalid type: unit variant, expected newtype variant".
[[nodiscard]] std::expected<DeviceSpec, json::ReadError> read_device_spec(json::NodeView view);
[[nodiscard]] json::OrderedValue write_device_spec(const DeviceSpec& spec);

constexpr auto json_shape(std::type_identity<DeviceSpec>) {
  return json::custom<DeviceSpec>(&read_device_spec, &write_device_spec);
}

}  // namespace qv::voice_core
