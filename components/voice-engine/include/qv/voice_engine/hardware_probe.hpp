// qv/voice_engine/hardware_probe.hpp - one snapshot of the machine for the speech engine.
//
// The system's facts come through a `SystemInfoReader` port (the Linux one reads /proc and /sys
// below a root folder, so tests read fixture trees; the affinity mask, sysconf and the compiler's
// CPU detection give the live processor counts and features); the GPUs come from the engine's
// compute devices. Every fact that cannot be read falls back: memory 0, one processor, physical
// cores = logical cores, no core types, brand "unknown".
// Lives on: any thread (no state).
#pragma once

#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_engine/compute_device.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::voice_engine {

struct MemoryFacts {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // what can be allocated without swapping, not just free pages
};

struct CoreTypes {
  std::uint32_t performance = 0;  // physical cores of each type
  std::uint32_t efficiency = 0;
};

class SystemInfoReader {
 public:
  virtual ~SystemInfoReader() = default;
  [[nodiscard]] virtual MemoryFacts memory() const = 0;
  // Processors the system reports (0 when it reports none) and those this process may run on.
  [[nodiscard]] virtual std::uint32_t processor_count() const = 0;
  [[nodiscard]] virtual std::uint32_t available_parallelism() const = 0;
  [[nodiscard]] virtual std::string brand() const = 0;  // raw; empty when unknown
  [[nodiscard]] virtual std::optional<std::uint32_t> physical_cores() const = 0;
  [[nodiscard]] virtual std::optional<CoreTypes> core_types() const = 0;
  [[nodiscard]] virtual voice_core::CpuFeatures features() const = 0;
};

// Reads `root`/proc/meminfo (MemTotal, MemAvailable), `root`/proc/cpuinfo ("model name"),
// `root`/sys/devices/system/cpu (online list, topology core and package ids) and
// `root`/sys/devices/cpu_core and cpu_atom (hybrid processors); root "/" for the machine itself.
class LinuxSystemInfo final : public SystemInfoReader {
 public:
  explicit LinuxSystemInfo(std::filesystem::path root = "/") : root_(std::move(root)) {}

  [[nodiscard]] MemoryFacts memory() const override;
  [[nodiscard]] std::uint32_t processor_count() const override;
  [[nodiscard]] std::uint32_t available_parallelism() const override;
  [[nodiscard]] std::string brand() const override;
  [[nodiscard]] std::optional<std::uint32_t> physical_cores() const override;
  [[nodiscard]] std::optional<CoreTypes> core_types() const override;
  [[nodiscard]] voice_core::CpuFeatures features() const override;

 private:
  std::filesystem::path root_;
};

// "0-3,8,10-11" -> {0, 1, 2, 3, 8, 10, 11}; none for a malformed list.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text);

// The GPU entries (gpu or integrated_gpu with a Metal, CUDA or Vulkan device) as GPUs, entries whose
// names contain one another (ASCII case ignored) merged into the first.
[[nodiscard]] std::vector<voice_core::GpuInfo> gpus_from_devices(std::span<const ComputeDevice> devices);

[[nodiscard]] voice_core::HardwareInfo probe_hardware(const SystemInfoReader& system,
                                                      std::span<const ComputeDevice> devices);

// This machine: its Linux readers and the engine's compute devices.
[[nodiscard]] voice_core::HardwareInfo probe_hardware();

}  // namespace qv::voice_engine
