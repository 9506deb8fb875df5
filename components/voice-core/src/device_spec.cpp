// qv/voice_core/device_spec.cpp - text form of DeviceSpec and backend device numbering.
#include "qv/voice_core/device_spec.hpp"

#include <fmt/format.h>

#include <limits>

namespace qv::voice_core {

std::string to_string(const DeviceSpec& spec) {
  switch (spec.kind) {
    case DeviceSpec::Kind::Auto: return "auto";
    case DeviceSpec::Kind::Cpu: return "cpu";
    case DeviceSpec::Kind::Metal: return "metal";
    case DeviceSpec::Kind::Cuda: return fmt::format("cuda:{}", spec.index);
    case DeviceSpec::Kind::Vulkan: return fmt::format("vulkan:{}", spec.index);
  }
  return "auto";
}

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
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace qv::voice_core
