// qv/voice_core/engine_plan_test.cpp - plans over fake hardware snapshots.
#include "qv/voice_core/engine_plan.hpp"

#include <gtest/gtest.h>

#include "qv/json/value.hpp"
#include "qv/json/writer.hpp"

#include <string>
#include <vector>

namespace qv::voice_core {
namespace engine_plan_test {
namespace {

// Runs plan_engine and engine_threads over made-up machines and compares complete plans. machine
// and the GPU helpers build the hardware, and each row of the plan table pairs it with a requested
// device, a wanted quality and the expected plan. The default of 10 physical cores keeps the core
// limit of CPU plans out of the rows about memory, since High survives at 10 cores and drops to
// Fast at 6.
HardwareInfo machine(std::uint64_t available_mb, std::uint32_t physical = 10, std::vector<GpuInfo> gpus = {}) {
  HardwareInfo info;
  info.os = OsKind::Linux;
  info.arch = ArchKind::X86_64;
  info.cpu.physical_cores = physical;
  info.cpu.logical_cores = physical * 2;
  info.ram_total_mb = 32768;
  info.ram_available_mb = available_mb;
  info.gpus = std::move(gpus);
  return info;
}

// Carries no video memory figure but sets the unified flag, so available system memory decides
// what fits.
GpuInfo apple_gpu() { return GpuInfo{"Apple M2", GpuVendor::Apple, GpuKind::Integrated, {}, {}, true, {GpuApiMetal{}}}; }
GpuInfo intel_metal() { return GpuInfo{"Intel UHD", GpuVendor::Intel, GpuKind::Integrated, 1536, {}, false, {GpuApiMetal{}}}; }
// The index belongs to the CUDA interface, not to the position in the list: a machine whose sole
// GPU has index 2 is requested as cuda(2).
GpuInfo cuda_gpu(std::uint32_t index, std::uint32_t major, std::uint32_t minor, std::uint64_t vram) {
  return GpuInfo{"RTX", GpuVendor::Nvidia, GpuKind::Discrete, vram, {}, false, {GpuApiCuda{index, major, minor}}};
}
// An absent vram with no unified flag leaves nothing to measure, and such a GPU is passed over;
// free, when given, counts ahead of vram.
GpuInfo vulkan_gpu(std::uint32_t index, std::optional<std::uint64_t> vram, std::optional<std::uint64_t> free = {},
                   GpuKind kind = GpuKind::Discrete) {
  return GpuInfo{"Radeon", GpuVendor::Amd, kind, vram, free, false, {GpuApiVulkan{index}}};
}

TEST(EnginePlanTest, Plans) {
  struct Case {
    std::string what;
    // Metal is tried before CUDA, and the first candidate that fits wins even if a later one could
    // keep High: 700 MB of unified memory gives Fast on Metal despite a 24000 MB CUDA card. Of two
    // Vulkan cards the larger is taken. Integrated Vulkan, Intel Metal and CUDA 6.0 are not picked
    // automatically.
    HardwareInfo hardware;
    // A requested GPU that is present is used without the video memory check: cuda(2) with 100 MB
    // keeps High. Available RAM still counts, so 600 MB lowers High to Fast. If the device is
    // missing, the automatic choice applies with reason OverrideUnavailable.
    DeviceSpec requested;
    Quality wanted;
    EnginePlan want;  // threads are checked separately
  };
  using Q = Quality;
  using R = PlanReason;
  // On the CPU, High needs 1536 MB available; 1535 falls to Fast and 511 to Small, and 300 MB also
  // sets the low-memory flag. In video memory, 666 MB fits Fast, 665 fits Small and 500 fits
  // nothing, which sends the plan to the CPU with CpuGpuInsufficient rather than CpuNoGpu.
  const std::vector<Case> cases = {
      {"high with 1535 MB", machine(1535), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::Fast, Q::High, R::CpuNoGpu}},
      {"high with 1536 MB", machine(1536), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::High, {}, R::CpuNoGpu}},
      {"high with 511 MB", machine(511), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::Small, Q::High, R::CpuNoGpu}},
      {"fast with 300 MB", machine(300), DeviceSpec::automatic(), Q::Fast,
       {DeviceSpec::cpu(), 0, true, Q::Small, Q::Fast, R::CpuNoGpu}},
      {"small with 400 MB", machine(400), DeviceSpec::automatic(), Q::Small,
       {DeviceSpec::cpu(), 0, false, Q::Small, {}, R::CpuNoGpu}},
      {"unified Apple memory", machine(1800, 10, {apple_gpu()}), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::metal(), 0, false, Q::Fast, Q::High, R::AppleMetal}},
      {"666 MB of video memory fits fast", machine(16000, 10, {vulkan_gpu(0, 666)}), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::vulkan(0), 0, false, Q::Fast, Q::High, R::DiscreteVulkan}},
      {"665 MB fits only small", machine(16000, 10, {vulkan_gpu(0, 665)}), DeviceSpec::automatic(), Q::Fast,
       {DeviceSpec::vulkan(0), 0, false, Q::Small, Q::Fast, R::DiscreteVulkan}},
      {"free memory counts before total", machine(16000, 10, {vulkan_gpu(0, 8000, 600)}), DeviceSpec::automatic(),
       Q::Fast, {DeviceSpec::vulkan(0), 0, false, Q::Small, Q::Fast, R::DiscreteVulkan}},
      {"too little video memory", machine(16000, 10, {vulkan_gpu(0, 500)}), DeviceSpec::automatic(), Q::Fast,
       {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::CpuGpuInsufficient}},
      {"no memory figure and not unified", machine(16000, 10, {vulkan_gpu(0, {})}), DeviceSpec::automatic(), Q::Fast,
       {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::CpuGpuInsufficient}},
      {"integrated Vulkan is no candidate", machine(16000, 10, {vulkan_gpu(0, 8000, {}, GpuKind::Integrated)}),
       DeviceSpec::automatic(), Q::Fast, {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::CpuNoGpu}},
      {"Intel Metal is no automatic candidate", machine(16000, 10, {intel_metal()}), DeviceSpec::automatic(), Q::Fast,
       {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::CpuNoGpu}},
      {"Intel Metal requested", machine(16000, 10, {intel_metal()}), DeviceSpec::metal(), Q::High,
       {DeviceSpec::metal(), 0, false, Q::High, {}, R::UserOverride}},
      {"CUDA 6.0 is no automatic candidate", machine(16000, 10, {cuda_gpu(0, 6, 0, 8000)}), DeviceSpec::automatic(),
       Q::Fast, {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::CpuNoGpu}},
      {"CUDA 6.1 is", machine(16000, 10, {cuda_gpu(0, 6, 1, 8000)}), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cuda(0), 0, false, Q::High, {}, R::NvidiaCuda}},
      {"CUDA 6.0 requested by index", machine(16000, 10, {cuda_gpu(2, 6, 0, 100)}), DeviceSpec::cuda(2), Q::High,
       {DeviceSpec::cuda(2), 0, false, Q::High, {}, R::UserOverride}},
      {"requested Vulkan 3 missing", machine(16000, 10, {cuda_gpu(0, 7, 5, 8000)}), DeviceSpec::vulkan(3), Q::Fast,
       {DeviceSpec::cuda(0), 0, false, Q::Fast, {}, R::OverrideUnavailable}},
      {"requested GPU missing, CPU fallback", machine(16000, 10), DeviceSpec::vulkan(3), Q::Fast,
       {DeviceSpec::cpu(), 0, false, Q::Fast, {}, R::OverrideUnavailable}},
      {"requested CPU", machine(16000, 10, {cuda_gpu(0, 8, 0, 24000)}), DeviceSpec::cpu(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::High, {}, R::UserOverride}},
      {"requested GPU keeps the RAM step", machine(600, 10, {cuda_gpu(0, 8, 0, 24000)}), DeviceSpec::cuda(0), Q::High,
       {DeviceSpec::cuda(0), 0, false, Q::Fast, Q::High, R::UserOverride}},
      {"CPU on 6 cores caps high", machine(16000, 6), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::Fast, Q::High, R::CpuNoGpu}},
      {"CPU on 10 cores keeps high", machine(16000, 10), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::cpu(), 0, false, Q::High, {}, R::CpuNoGpu}},
      {"largest GPU first", machine(16000, 10, {vulkan_gpu(0, 700), vulkan_gpu(1, 4000)}), DeviceSpec::automatic(),
       Q::High, {DeviceSpec::vulkan(1), 0, false, Q::High, {}, R::DiscreteVulkan}},
      {"first fitting candidate wins over a better later one",
       machine(16000, 10, {apple_gpu(), cuda_gpu(0, 8, 0, 24000)}), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::metal(), 0, false, Q::High, {}, R::AppleMetal}},
      {"metal pass before CUDA even with less memory",
       machine(700, 10, {cuda_gpu(0, 8, 0, 24000), apple_gpu()}), DeviceSpec::automatic(), Q::High,
       {DeviceSpec::metal(), 0, false, Q::Fast, Q::High, R::AppleMetal}},
  };
  for (const Case& c : cases) {
    EnginePlan plan = plan_engine(c.hardware, c.requested, c.wanted);
    EXPECT_EQ(plan.threads, engine_threads(c.hardware)) << c.what;
    // The expected plans hold 0 threads, so the real count is compared on its own first and then
    // cleared; otherwise the whole-plan comparison would fail.
    plan.threads = 0;
    EXPECT_EQ(plan, c.want) << c.what << ": " << json::to_text(json::write(plan));
  }
}

TEST(EnginePlanTest, EngineThreads) {
  struct Case {
    std::uint32_t physical;
    std::uint32_t logical;
    std::optional<std::uint32_t> perf;
    std::uint32_t want;
  };
  // Without performance cores the result is physical cores less one, kept between 1 and 8: 4 gives
  // 3, 16 gives 8, 1 gives 1. If physical is 0, logical stands in, so 0 and 6 give 5. Two
  // performance cores out of eight are raised to 4, but a machine with two cores stays at 2. A
  // performance count of 0 is treated as absent.
  for (const Case& c : {Case{10, 12, 8, 8}, Case{8, 8, 2, 4}, Case{2, 2, 2, 2}, Case{4, 8, {}, 3}, Case{16, 32, {}, 8},
                        Case{1, 1, {}, 1}, Case{0, 0, {}, 1}, Case{0, 6, {}, 5}, Case{9, 9, {}, 8}, Case{4, 4, 0, 3}}) {
    HardwareInfo hardware;
    hardware.cpu.physical_cores = c.physical;
    hardware.cpu.logical_cores = c.logical;
    hardware.cpu.perf_cores = c.perf;
    EXPECT_EQ(engine_threads(hardware), c.want) << c.physical << "/" << c.logical;
  }
}

TEST(EnginePlanTest, JsonForm) {
  // The initialiser follows member order, where low_memory comes before quality; in the JSON it
  // comes last.
  const EnginePlan plan{DeviceSpec::cuda(1), 7, true, Quality::Small, Quality::High, PlanReason::NvidiaCuda};
  EXPECT_EQ(json::to_text(json::write(plan)),
            R"({"device":{"cuda":1},"threads":7,"quality":"small","reason":"nvidia_cuda","downgraded_from":"high",)"
            R"("low_memory":true})");
  // An empty downgraded_from is written as null, so the key is present in both forms.
  const EnginePlan cpu{DeviceSpec::cpu(), 3, false, Quality::Fast, {}, PlanReason::CpuNoGpu};
  EXPECT_EQ(json::to_text(json::write(cpu)),
            R"({"device":"cpu","threads":3,"quality":"fast","reason":"cpu_no_gpu","downgraded_from":null,)"
            R"("low_memory":false})");
}

}  // namespace
}  // namespace engine_plan_test
}  // namespace qv::voice_core
