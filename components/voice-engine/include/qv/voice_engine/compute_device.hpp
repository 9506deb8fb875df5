// qv/voice_engine/compute_device.hpp - one compute device of the engine's backends.
//
// The entries the engine wrapper's device listing gives, in the backend's enumeration order; the
// hardware probe turns the GPU entries into `GpuInfo` records.
// Lives on: any thread (plain value).
#pragma once

#include "qv/voice_core/device_spec.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace qv::voice_engine {

// The backend's device types 0..3; any other value counts as Cpu.
enum class ComputeKind : std::uint8_t { Cpu = 0, Gpu = 1, IntegratedGpu = 2, Accel = 3 };

struct ComputeDevice {
  std::string name;
  std::string description;
  std::optional<voice_core::DeviceSpec> device_spec;  // none for names the naming rule does not know
  std::uint64_t memory_total = 0;              // bytes
  std::uint64_t memory_free = 0;               // bytes
  ComputeKind kind = ComputeKind::Cpu;
};

}  // namespace qv::voice_engine
