// qv/voice_core/device_spec.cpp - text and JSON forms of DeviceSpec, backend device numbering.
#include "qv/voice_core/device_spec.hpp"

#include "qv/json/error_text.hpp"
#include "qv/json/strict_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace qv::voice_core {
namespace {

using Kind = DeviceSpec::Kind;

// In Kind order.
constexpr std::array<std::string_view, 5> kKindNames = {"auto", "cpu", "metal", "cuda", "vulkan"};

// Both the reader and the writer ask this whether a kind carries an index; to_string has its own
// switch, so a new indexed kind must be added in both places.
bool is_indexed(Kind kind) { return kind == Kind::Cuda || kind == Kind::Vulkan; }

std::expected<Kind, json::ReadError> kind_named(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    // The position becomes the enum value, so "metal" at position 2 is Kind 2. The match is exact:
    // "CUDA" is an unknown variant.
    if (kKindNames[i] == name) return static_cast<Kind>(i);
  }
  return std::unexpected(json::unknown_variant(name, kKindNames));
}

// The value of a one-key object: the index of an indexed kind, null for the others.
std::expected<DeviceSpec, json::ReadError> read_payload(Kind kind, json::NodeView payload) {
  if (is_indexed(kind)) {
    auto index = json::read_node<std::uint32_t>(payload);
    if (!index) return std::unexpected(std::move(index.error()));
    return DeviceSpec{kind, *index};
  }
  // {"cpu": null} means the same as "cpu", while {"cpu": 0} is an error.
  if (payload.kind() != json::Kind::Null) return std::unexpected(json::invalid_type(payload, "unit"));
  return DeviceSpec{kind, 0};
}

}  // namespace

std::string to_string(const DeviceSpec& spec) {
  switch (spec.kind) {
    case Kind::Auto: return "auto";
    case Kind::Cpu: return "cpu";
    case Kind::Metal: return "metal";
    case Kind::Cuda: return fmt::format("cuda:{}", spec.index);
    case Kind::Vulkan: return fmt::format("vulkan:{}", spec.index);
  }
  return "auto";
}

// Case-insensitive on the prefix. With prefix "cuda", "CUDA" gives 0, and "cuda3" and "cuda+3"
// give 3. The form to_string writes, "cuda:3", gives nothing unless the prefix includes the colon.
std::optional<std::uint32_t> device_index(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(name[i]) != lower(prefix[i])) return std::nullopt;
  }
  std::string_view rest = name.substr(prefix.size());
  if (rest.empty()) return 0U;
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value is below 2^32 before the next multiplication and 64
    // bits cannot overflow, however long the input. 4294967295 passes, 4294967296 does not.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::expected<DeviceSpec, json::ReadError> read_device_spec(json::NodeView view) {
  if (view.kind() == json::Kind::String) {
    const auto kind = kind_named(view.string());
    if (!kind) return std::unexpected(kind.error());
    // An indexed kind needs the object form, such as {"cuda": 1}; there is no default index in
    // JSON.
    if (is_indexed(*kind)) return std::unexpected(json::invalid_type("unit variant", "newtype variant"));
    return DeviceSpec{*kind, 0};
  }
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "string or map"));
  if (view.size() != 1) return std::unexpected(json::invalid_value("map", "map with a single key"));
  // The callback can return only success or an error, so the parsed value leaves through this
  // variable.
  std::expected<DeviceSpec, json::ReadError> spec;
  auto walked = view.each_member([&](std::string_view key, json::NodeView payload) -> std::expected<void, json::ReadError> {
    const auto kind = kind_named(key);
    if (!kind) return std::unexpected(kind.error());
    spec = read_payload(*kind, payload);
    if (!spec) return std::unexpected(spec.error());
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return spec;
}

// Writes the forms read_device_spec accepts: "cpu" for a kind without index, {"cuda": 1} for one
// with it.
json::OrderedValue write_device_spec(const DeviceSpec& spec) {
  const std::string name(kKindNames[static_cast<std::size_t>(spec.kind)]);
  if (!is_indexed(spec.kind)) return json::OrderedValue(name);
  json::OrderedValue out = json::OrderedValue::object();
  out[name] = spec.index;
  return out;
}

}  // namespace qv::voice_core
