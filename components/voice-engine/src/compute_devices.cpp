// qv/voice_engine/compute_devices.cpp - the runtime's compute devices, their names and the choice of one.
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_engine/hardware_probe.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_native_sys/backend.hpp"
#include "ascii_text.hpp"

#include <string>

namespace qv::voice_engine {
namespace {

using voice_core::DeviceSpec;
using voice_core::VoiceError;

// Any value other than 1, 2 or 3 becomes Cpu, so list_compute_devices also gives such a device the
// system's memory figures.
ComputeKind kind_of(voice_native_sys::DeviceType type) {
  switch (static_cast<int>(type)) {
    case 1:
      return ComputeKind::Gpu;
    case 2:
      return ComputeKind::IntegratedGpu;
    case 3:
      return ComputeKind::Accel;
    default:
      return ComputeKind::Cpu;
  }
}

// A device whose name device_spec_from_name did not recognise is skipped even when its kind fits,
// because there would be no spec to load it by.
std::optional<DeviceSpec> first_known(std::span<const ComputeDevice> devices, ComputeKind kind) {
  for (const ComputeDevice& d : devices) {
    if (d.kind == kind && d.device_spec) return d.device_spec;
  }
  return std::nullopt;
}

}  // namespace

// The text is trimmed and lowered once, so the comparisons below need only lower-case words; "
// CUDA1 " is matched as "cuda1" and gives CUDA index 1.
std::optional<DeviceSpec> device_spec_from_name(std::string_view name) {
  const std::string lower = ascii_lower(text::trim(name));
  if (lower == "cpu") return DeviceSpec::cpu();
  if (lower == "metal" || lower == "mtl0") return DeviceSpec::metal();
  if (const auto n = voice_core::device_index(lower, "cuda")) return DeviceSpec::cuda(*n);
  if (const auto n = voice_core::device_index(lower, "vulkan")) return DeviceSpec::vulkan(*n);
  return std::nullopt;
}

// Auto and Cpu always yield a device, even with an empty list. Only an explicitly named GPU can
// fail, and it is not replaced by another device.
std::expected<DeviceSpec, VoiceError> resolve_device(const DeviceSpec& wanted, std::span<const ComputeDevice> devices) {
  switch (wanted.kind) {
    case DeviceSpec::Kind::Auto:
      // All discrete GPUs are considered before any integrated one, so a discrete card listed
      // second still beats an integrated one listed first.
      if (const auto gpu = first_known(devices, ComputeKind::Gpu)) return *gpu;
      if (const auto igpu = first_known(devices, ComputeKind::IntegratedGpu)) return *igpu;
      return DeviceSpec::cpu();
    case DeviceSpec::Kind::Cpu:
      return wanted;
    case DeviceSpec::Kind::Metal:
    case DeviceSpec::Kind::Cuda:
    case DeviceSpec::Kind::Vulkan:
      for (const ComputeDevice& d : devices) {
        if (d.device_spec && *d.device_spec == wanted) return *d.device_spec;
      }
      break;
  }
  return std::unexpected(VoiceError(voice_core::Code::EngineInit,
                                    "dispositivo no disponible en este binario: " + to_string(wanted)));
}

// Auto shares the CPU's name here, so a wanted device has to pass through resolve_device first for
// a GPU to be considered.
std::string backend_device_name(const DeviceSpec& device) {
  switch (device.kind) {
    case DeviceSpec::Kind::Metal:
      return "MTL0";
    case DeviceSpec::Kind::Cuda:
      return "CUDA" + std::to_string(device.index);
    case DeviceSpec::Kind::Vulkan:
      return "Vulkan" + std::to_string(device.index);
    case DeviceSpec::Kind::Auto:
    case DeviceSpec::Kind::Cpu:
      break;
  }
  return "CPU";
}

std::vector<ComputeDevice> list_compute_devices() {
  // The bridges go in before the runtime is queried, so that log lines written during enumeration
  // are already routed.
  install_log_bridges();
  const auto listed = voice_native_sys::devices();
  std::vector<ComputeDevice> out;
  out.reserve(std::max<std::size_t>(4, listed.size()));
  for (const voice_native_sys::DeviceInfo& d : listed) {
    ComputeDevice device;
    // The native names may hold invalid UTF-8; they are converted first, and the spec is then
    // derived from the converted name.
    device.name = text::to_utf8_lossy(d.name);
    device.description = text::to_utf8_lossy(d.description);
    device.device_spec = device_spec_from_name(device.name);
    device.kind = kind_of(d.type);
    if (device.kind == ComputeKind::Cpu) {
      // The CPU works in system RAM, so its total and available memory come from the operating
      // system.
      const MemoryFacts memory = LinuxSystemInfo().memory();
      device.memory_total = memory.total_bytes;
      device.memory_free = memory.available_bytes;
    }
    out.push_back(std::move(device));
  }
  return out;
}

}  // namespace qv::voice_engine
