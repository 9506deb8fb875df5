// qv/voice_core/engine_plan.hpp - where, with how many threads and at which quality an engine runs.
//
// `plan_engine` is a pure decision over the probed hardware, the requested device and the wanted
// quality. Available RAM first caps the quality (high needs 1536 MB, fast 512 MB; below 400 MB
// the plan is marked low_memory). A requested device is used when a GPU offers it, without a
// memory check; otherwise GPUs are tried by memory, largest first: Apple or discrete Metal, CUDA
// of compute capability 6.1 or newer, discrete Vulkan, each taking the best quality its memory
// holds. Without a fitting GPU the CPU runs the engine, at most at fast below 8 physical cores.
// Lives on: any thread (pure functions).
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_core/quality.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace qv::voice_core {

// Values are only ever appended.
enum class PlanReason : std::uint8_t {
  UserOverride = 0,
  OverrideUnavailable = 1,
  AppleMetal = 2,
  NvidiaCuda = 3,
  DiscreteVulkan = 4,
  CpuNoGpu = 5,
  CpuGpuInsufficient = 6,
};

constexpr auto json_shape(std::type_identity<PlanReason>) {
  return json::enumeration<PlanReason>({{"user_override", PlanReason::UserOverride},
                                        {"override_unavailable", PlanReason::OverrideUnavailable},
                                        {"apple_metal", PlanReason::AppleMetal},
                                        {"nvidia_cuda", PlanReason::NvidiaCuda},
                                        {"discrete_vulkan", PlanReason::DiscreteVulkan},
                                        {"cpu_no_gpu", PlanReason::CpuNoGpu},
                                        {"cpu_gpu_insufficient", PlanReason::CpuGpuInsufficient}});
}

struct EnginePlan {
  DeviceSpec device;
  std::uint32_t threads = 1;
  bool low_memory = false;
  Quality quality = Quality::Small;
  std::optional<Quality> downgraded_from;  // the wanted quality when `quality` differs from it
  PlanReason reason = PlanReason::CpuNoGpu;

  friend bool operator==(const EnginePlan&, const EnginePlan&) = default;
};

// The plan's JSON form shown to the user: device, threads, quality, reason, downgraded_from, low_memory.
constexpr auto json_shape(std::type_identity<EnginePlan>) {
  using json::field;
  using P = EnginePlan;
  return json::record<P>("EnginePlan", field("device", &P::device), field("threads", &P::threads),
                         field("quality", &P::quality), field("reason", &P::reason),
                         field("downgraded_from", &P::downgraded_from), field("low_memory", &P::low_memory));
}

[[nodiscard]] EnginePlan plan_engine(const HardwareInfo& hardware, const DeviceSpec& requested, Quality wanted);

// CPU threads for the engine: performance cores (at least 4) capped by the core count when the
// processor has two core types; otherwise 1 for one core, n - 1 for 2 to 8, and 8 beyond.
[[nodiscard]] std::uint32_t engine_threads(const HardwareInfo& hardware);

}  // namespace qv::voice_core
