// qv/voice_core/engine_plan.cpp - the RAM step, device candidates and the CPU fallback.
#include "qv/voice_core/engine_plan.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace qv::voice_core {
namespace {

// Turns a hardware description, a requested device and a wanted quality into one engine plan that
// always names a device. Free RAM first caps the quality; then a requested device that is present
// wins, otherwise the automatic candidates are tried in order, and the CPU is the last resort.
// Each path ends in finished(), which adds the thread count, the low-memory flag and any
// downgrade. The functions keep no state between calls, and a plan can only keep or lower the
// wanted quality.
constexpr std::uint64_t kHighRamFloorMb = 1536;
constexpr std::uint64_t kFastRamFloorMb = 512;
constexpr std::uint64_t kSmallRamFloorMb = 400;
constexpr std::uint32_t kCpuHighCoreFloor = 8;

// GPU memory a quality needs, in tenths of a MB.
std::uint64_t gpu_need_tenths(Quality quality) {
  // Each need is 1.3 times the RAM floor of the same quality: 400 MB gives 520 MB, written 5200.
  // Tenths keep 665.6 and 1996.8 MB exact in integers; keep both sets in step when changing a
  // floor.
  switch (quality) {
    case Quality::Small:
      return 5200;
    case Quality::Fast:
      return 6656;
    case Quality::High:
      return 19968;
  }
  return 5200;
}

std::uint64_t ram_floor(Quality quality) {
  switch (quality) {
    case Quality::Small:
      return kSmallRamFloorMb;
    case Quality::Fast:
      return kFastRamFloorMb;
    case Quality::High:
      return kHighRamFloorMb;
  }
  return kSmallRamFloorMb;
}

// Small maps to itself, so a loop that steps down must stop at Small on its own.
Quality lower(Quality quality) { return quality == Quality::High ? Quality::Fast : Quality::Small; }

// High with 1000 MB free fails the 1536 floor, drops to Fast and stops there, since 1000 is above
// 512. Small is returned even below its own floor; plan_engine reports that case as low_memory.
Quality ram_quality(Quality wanted, std::uint64_t available_mb) {
  Quality quality = wanted;
  while (quality != Quality::Small && available_mb < ram_floor(quality)) quality = lower(quality);
  return quality;
}

template <class Api>
const Api* find_api(const GpuInfo& gpu) {
  for (const GpuApi& api : gpu.apis) {
    if (const auto* found = std::get_if<Api>(&api)) return found;
  }
  return nullptr;
}

bool has_metal(const GpuInfo& gpu) { return find_api<GpuApiMetal>(gpu) != nullptr; }

// Scans all interfaces, because find_api stops at the first of its type and a GPU may list several
// device numbers.
bool has_cuda_device(const GpuInfo& gpu, std::uint32_t index) {
  return std::ranges::any_of(gpu.apis, [&](const GpuApi& api) {
    const auto* cuda = std::get_if<GpuApiCuda>(&api);
    return cuda != nullptr && cuda->device == index;
  });
}

bool has_vulkan_device(const GpuInfo& gpu, std::uint32_t index) {
  return std::ranges::any_of(gpu.apis, [&](const GpuApi& api) {
    const auto* vulkan = std::get_if<GpuApiVulkan>(&api);
    return vulkan != nullptr && vulkan->device == index;
  });
}

// The gpu pointer refers into the caller's HardwareInfo, so a candidate must not outlive it.
struct Candidate {
  const GpuInfo* gpu;
  DeviceSpec device;
  PlanReason reason;
};

// Builds the list in order of preference: Metal, then CUDA, then Vulkan on discrete GPUs, each
// group by falling memory. One GPU can appear in several groups.
std::vector<Candidate> automatic_candidates(const HardwareInfo& hardware) {
  std::vector<const GpuInfo*> sorted;
  for (const GpuInfo& gpu : hardware.gpus) sorted.push_back(&gpu);
  // Free memory counts before total. A GPU with neither sorts as 0 but stays in the list, as
  // fitting_quality may still accept it through unified memory.
  const auto memory = [](const GpuInfo* gpu) { return gpu->vram_free_mb.value_or(gpu->vram_mb.value_or(0)); };
  // The stable sort keeps GPUs with equal memory in the order they were listed, so the choice is
  // repeatable.
  std::ranges::stable_sort(sorted, [&](const GpuInfo* a, const GpuInfo* b) { return memory(a) > memory(b); });

  std::vector<Candidate> candidates;
  for (const GpuInfo* gpu : sorted) {
    if (has_metal(*gpu) && (gpu->vendor == GpuVendor::Apple || gpu->kind == GpuKind::Discrete)) {
      candidates.push_back({gpu, DeviceSpec::metal(), PlanReason::AppleMetal});
    }
  }
  for (const GpuInfo* gpu : sorted) {
    for (const GpuApi& api : gpu->apis) {
      const auto* cuda = std::get_if<GpuApiCuda>(&api);
      // Strictly above 6.0: 6.1 and 7.0 pass, 6.0 does not.
      if (cuda != nullptr && (cuda->cc_major > 6 || (cuda->cc_major == 6 && cuda->cc_minor > 0))) {
        candidates.push_back({gpu, DeviceSpec::cuda(cuda->device), PlanReason::NvidiaCuda});
      }
    }
  }
  for (const GpuInfo* gpu : sorted) {
    if (gpu->kind != GpuKind::Discrete) continue;
    for (const GpuApi& api : gpu->apis) {
      if (const auto* vulkan = std::get_if<GpuApiVulkan>(&api)) {
        candidates.push_back({gpu, DeviceSpec::vulkan(vulkan->device), PlanReason::DiscreteVulkan});
      }
    }
  }
  return candidates;
}

// The best quality from `start` down that the GPU's memory holds.
std::optional<Quality> fitting_quality(const GpuInfo& gpu, Quality start, std::uint64_t available_mb) {
  std::optional<std::uint64_t> memory = gpu.vram_free_mb ? gpu.vram_free_mb : gpu.vram_mb;
  if (!memory) {
    if (!gpu.unified_memory) return std::nullopt;
    memory = available_mb;
  }
  // Multiplying a huge reading by 10 would wrap to a small number and reject the GPU, so it is
  // capped at the maximum instead.
  const bool overflows = *memory > std::numeric_limits<std::uint64_t>::max() / 10;
  const std::uint64_t tenths = overflows ? std::numeric_limits<std::uint64_t>::max() : *memory * 10;
  // With 600 MB and a start at High, 6000 is below 19968 and 6656 but not below 5200, so the
  // result is Small.
  for (Quality quality = start;; quality = lower(quality)) {
    if (tenths >= gpu_need_tenths(quality)) return quality;
    if (quality == Quality::Small) return std::nullopt;
  }
}

EnginePlan finished(EnginePlan plan, const HardwareInfo& hardware, Quality wanted, bool low_memory) {
  plan.threads = engine_threads(hardware);
  plan.low_memory = low_memory;
  if (plan.quality != wanted) plan.downgraded_from = wanted;
  return plan;
}

}  // namespace

std::uint32_t engine_threads(const HardwareInfo& hardware) {
  const CpuInfo& cpu = hardware.cpu;
  const std::uint32_t cores = std::max({cpu.logical_cores, cpu.physical_cores, 1U});
  // A count of 0 is treated as unknown. Otherwise at least 4 threads are used, bounded by the
  // cores present: 2 performance cores of 16 logical give 4.
  if (cpu.perf_cores && *cpu.perf_cores != 0) return std::min(cores, std::max(*cpu.perf_cores, 4U));
  // Without that count, one core is left free up to 8 cores and the result is capped at 8: 6 gives
  // 5, 8 gives 7, 12 gives 8.
  const std::uint32_t n = cpu.physical_cores != 0 ? cpu.physical_cores : cores;
  if (n <= 1) return 1;
  if (n <= 8) return n - 1;
  return 8;
}

EnginePlan plan_engine(const HardwareInfo& hardware, const DeviceSpec& requested, Quality wanted) {
  const std::uint64_t available = hardware.ram_available_mb;
  const Quality q_ram = ram_quality(wanted, available);
  // Can be true only when q_ram is Small, because ram_quality stops at a higher step only if its
  // floor is met.
  const bool low_memory = available < ram_floor(q_ram);

  const auto cpu_plan = [&](PlanReason reason) {
    EnginePlan plan;
    plan.device = DeviceSpec::cpu();
    // High on the CPU also needs 8 physical cores; an unknown count of 0 falls to Fast too.
    plan.quality = q_ram == Quality::High && hardware.cpu.physical_cores < kCpuHighCoreFloor ? Quality::Fast : q_ram;
    plan.reason = reason;
    return finished(plan, hardware, wanted, low_memory);
  };
  const auto gpu_plan = [&](DeviceSpec device, Quality quality, PlanReason reason) {
    EnginePlan plan;
    plan.device = device;
    plan.quality = quality;
    plan.reason = reason;
    return finished(plan, hardware, wanted, low_memory);
  };

  const auto& gpus = hardware.gpus;
  // A requested device needs only to be present: neither its memory nor its CUDA version is
  // checked here. A missing one leaves the switch and falls through to the automatic choice.
  switch (requested.kind) {
    case DeviceSpec::Kind::Cpu:
      return cpu_plan(PlanReason::UserOverride);
    case DeviceSpec::Kind::Metal:
      if (std::ranges::any_of(gpus, has_metal)) return gpu_plan(DeviceSpec::metal(), q_ram, PlanReason::UserOverride);
      break;
    case DeviceSpec::Kind::Cuda:
      if (std::ranges::any_of(gpus, [&](const GpuInfo& gpu) { return has_cuda_device(gpu, requested.index); })) {
        return gpu_plan(DeviceSpec::cuda(requested.index), q_ram, PlanReason::UserOverride);
      }
      break;
    case DeviceSpec::Kind::Vulkan:
      if (std::ranges::any_of(gpus, [&](const GpuInfo& gpu) { return has_vulkan_device(gpu, requested.index); })) {
        return gpu_plan(DeviceSpec::vulkan(requested.index), q_ram, PlanReason::UserOverride);
      }
      break;
    case DeviceSpec::Kind::Auto:
      break;
  }
  const bool override_failed = requested.kind != DeviceSpec::Kind::Auto;

  const std::vector<Candidate> candidates = automatic_candidates(hardware);
  for (const Candidate& candidate : candidates) {
    // The first candidate that fits wins, even if a later one could hold a higher quality: CUDA
    // with 700 MB takes Fast ahead of a larger Vulkan GPU.
    if (auto quality = fitting_quality(*candidate.gpu, q_ram, available)) {
      return gpu_plan(candidate.device, *quality, override_failed ? PlanReason::OverrideUnavailable : candidate.reason);
    }
  }
  if (override_failed) return cpu_plan(PlanReason::OverrideUnavailable);
  // An empty list also covers GPUs that are present but offer no interface the automatic choice
  // accepts.
  return cpu_plan(candidates.empty() ? PlanReason::CpuNoGpu : PlanReason::CpuGpuInsufficient);
}

}  // namespace qv::voice_core
