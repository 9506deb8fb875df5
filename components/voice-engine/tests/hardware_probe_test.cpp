// qv/voice_engine/hardware_probe_test.cpp - Linux readers on fixture trees, the snapshot's
// fallbacks and the GPU merge over fake device lists.
#include "qv/voice_engine/hardware_probe.hpp"

#include "qv/voice_engine/hardware_info_cell.hpp"

#include <gtest/gtest.h>

#include "qv/json/writer.hpp"
#include "qv/testing/temp_folder.hpp"

#include <atomic>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace qv::voice_engine {
namespace hardware_probe_test {
namespace {

namespace fs = std::filesystem;
using voice_core::DeviceSpec;
using voice_core::GpuApi;

// Checks hardware probing in layers: a Linux reader pointed at a small fake proc and sys tree, the
// snapshot probe_hardware builds from a reader, and the turning of compute devices into GPU
// entries. Trees are written into temporary folders before the reader looks at them. A fake reader
// with fixed facts lets fallbacks and unit conversions be checked apart from the machine, while
// one test reads the machine itself. The last test has several threads ask one cell for the probed
// value.
void put(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

// Six processors: two hyper-threaded performance cores (0-3) and two efficiency cores (4, 5).
void hybrid_tree(const fs::path& root) {
  put(root / "proc/meminfo",
      "MemTotal:       16318644 kB\nMemFree:          102400 kB\nMemAvailable:    8159322 kB\nActive:  9000000 kB\n");
  // The second processor carries another model name, so the first one found has to win. The spaces
  // around the first name are deliberate input for the brand check.
  put(root / "proc/cpuinfo",
      "processor\t: 0\nmodel name\t:   12th Gen Intel(R) Core(TM) i5-1240P  \nflags\t: fpu\n\nprocessor\t: 1\n"
      "model name\t: other\n");
  put(root / "sys/devices/system/cpu/online", "0-5\n");
  // Indexed by processor: 0 and 1 share core 0, 2 and 3 share core 1, while 4 and 5 sit alone on
  // cores 8 and 9. The gap in the ids means cores must be counted as distinct values, not as the
  // highest id plus one.
  const int core_ids[] = {0, 0, 1, 1, 8, 9};
  for (int cpu = 0; cpu < 6; ++cpu) {
    const fs::path topology = root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
    put(topology / "core_id", std::to_string(core_ids[cpu]) + "\n");
    put(topology / "physical_package_id", "0\n");
  }
  // These lists name processors, while the expected counts are cores: 0-3 covers four processors
  // but only two cores, and 4-5 covers two of each.
  put(root / "sys/devices/cpu_core/cpus", "0-3\n");
  put(root / "sys/devices/cpu_atom/cpus", "4-5\n");
}

TEST(LinuxSystemInfoTest, ReadsAFixtureTree) {
  qv::testing::TempFolder root("qv-voice-probe-");
  hybrid_tree(root.path());
  const LinuxSystemInfo system(root.path());
  const MemoryFacts memory = system.memory();
  // A kB in meminfo is 1024 bytes, so 16318644 kB become 16710291456 bytes.
  EXPECT_EQ(memory.total_bytes, 16318644ULL * 1024);
  EXPECT_EQ(memory.available_bytes, 8159322ULL * 1024);  // MemAvailable, not free or active pages
  // The reader hands the name over untrimmed; the trimming happens later, in probe_hardware.
  EXPECT_EQ(system.brand(), "   12th Gen Intel(R) Core(TM) i5-1240P  ");
  EXPECT_EQ(system.physical_cores(), 4U);
  const auto types = system.core_types();
  ASSERT_TRUE(types);
  EXPECT_EQ(types->performance, 2U);
  EXPECT_EQ(types->efficiency, 2U);
  // These two are held only to a floor of one, not to the six processors of the tree.
  EXPECT_GE(system.processor_count(), 1U);
  EXPECT_GE(system.available_parallelism(), 1U);
}

// The reader has its own sign for each absent fact: zero bytes, an empty brand, or no value.
// probe_hardware then turns these into something a caller can show.
TEST(LinuxSystemInfoTest, MissingFactsFallBack) {
  qv::testing::TempFolder root("qv-voice-probe-");
  put(root / "proc/cpuinfo", "processor\t: 0\n");
  put(root / "sys/devices/system/cpu/online", "0-1\n");  // no topology
  const LinuxSystemInfo system(root.path());
  EXPECT_EQ(system.memory().total_bytes, 0U);
  EXPECT_EQ(system.brand(), "");
  EXPECT_EQ(system.physical_cores(), std::nullopt);
  EXPECT_EQ(system.core_types(), std::nullopt);

  const voice_core::HardwareInfo info = probe_hardware(system, {});
  EXPECT_EQ(info.cpu.brand, "unknown");
  // With no topology to count cores from, the physical count takes the logical one, so it is never
  // left at zero or absent.
  EXPECT_EQ(info.cpu.physical_cores, info.cpu.logical_cores);
  EXPECT_EQ(info.ram_total_mb, 0U);
  EXPECT_TRUE(info.gpus.empty());
}

// Needs an x86-64 Linux host. Memory and core counts are checked by their relations, as their
// values differ between machines; the brand check holds even without a model name, because the
// fallback text is not empty.
TEST(LinuxSystemInfoTest, TheMachineItself) {
  const voice_core::HardwareInfo info = probe_hardware(LinuxSystemInfo(), {});
  EXPECT_EQ(info.os, voice_core::OsKind::Linux);
  EXPECT_EQ(info.arch, voice_core::ArchKind::X86_64);
  EXPECT_GT(info.ram_total_mb, 0U);
  EXPECT_GT(info.ram_available_mb, 0U);
  EXPECT_LE(info.ram_available_mb, info.ram_total_mb);
  EXPECT_GE(info.cpu.logical_cores, info.cpu.physical_cores);
  EXPECT_FALSE(info.cpu.brand.empty());
}

// Ranges include both ends, a final newline is accepted, and an empty text is a valid empty list
// rather than an error.
TEST(CpuListTest, Forms) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(parse_cpu_list("0-3,8,10-11\n"), (V{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(parse_cpu_list("5"), (V{5}));
  EXPECT_EQ(parse_cpu_list(""), V{});
  // One bad item fails the whole list: "1," gives no value, not a list holding 1.
  for (const std::string_view bad : {"3-1", "a", "1,", "-2", "0-"}) EXPECT_FALSE(parse_cpu_list(bad)) << bad;
}

// A reader with fixed facts, so each figure in the snapshot can be traced to the method it came
// from.
class FakeSystem final : public SystemInfoReader {
 public:
  // The total is exactly 16384 MiB. The available figure is 8192 MiB plus one byte less than
  // another MiB, so it shows that the conversion rounds down.
  MemoryFacts memory() const override { return {17179869184ULL, 8589934592ULL + 1048575}; }
  std::uint32_t processor_count() const override { return 8; }
  // Differs from processor_count on purpose: the snapshot's 8 logical cores can then only have
  // come from processor_count.
  std::uint32_t available_parallelism() const override { return 6; }
  std::string brand() const override { return " Fake CPU\t"; }
  std::optional<std::uint32_t> physical_cores() const override { return 4; }
  std::optional<CoreTypes> core_types() const override { return types; }
  voice_core::CpuFeatures features() const override { return {.avx2 = true}; }
  // Left open to the tests, which change it between probes; it starts without a value, meaning the
  // core types are unknown.
  std::optional<CoreTypes> types;
};

TEST(HardwareProbeTest, SnapshotFromTheReader) {
  FakeSystem system;
  voice_core::HardwareInfo info = probe_hardware(system, {});
  EXPECT_EQ(info.ram_total_mb, 16384U);
  EXPECT_EQ(info.ram_available_mb, 8192U);
  EXPECT_EQ(info.cpu.brand, "Fake CPU");
  EXPECT_EQ(info.cpu.logical_cores, 8U);
  EXPECT_EQ(info.cpu.physical_cores, 4U);
  const std::string text = json::to_text(json::write(info.cpu));
  // Unknown core types must stay in the JSON as explicit nulls, not be left out.
  EXPECT_NE(text.find(R"("perf_cores":null,"efficiency_cores":null)"), std::string::npos) << text;

  system.types = CoreTypes{0, 4};  // no performance count: no core types at all
  EXPECT_EQ(probe_hardware(system, {}).cpu.perf_cores, std::nullopt);
  // Only a zero performance count discards the split. Zero efficiency cores is a real answer and
  // is kept as 0.
  system.types = CoreTypes{4, 0};
  info = probe_hardware(system, {});
  EXPECT_EQ(info.cpu.perf_cores, 4U);
  EXPECT_EQ(info.cpu.efficiency_cores, 0U);
}

// Takes sizes in MiB and shifts them left by 20 into bytes: 12282 becomes 12878610432. A size left
// at zero stands for a device that reports none.
ComputeDevice device(std::string description, std::optional<DeviceSpec> device_spec, ComputeKind kind,
                     std::uint64_t total_mb = 0, std::uint64_t free_mb = 0) {
  return ComputeDevice{"dev", std::move(description), device_spec, total_mb << 20, free_mb << 20, kind};
}

TEST(HardwareProbeTest, GpusFromDevices) {
  using K = ComputeKind;
  // Only a CPU device: no GPUs.
  EXPECT_TRUE(gpus_from_devices(std::vector{device("CPU", DeviceSpec::cpu(), K::Cpu)}).empty());

  // Ten devices give six entries: the two RTX 4070 rows become one, and three others drop out, the
  // CPU among them. The entries keep the order of the list, which the indexes below rely on.
  const std::vector<ComputeDevice> devices = {
      device("CPU", DeviceSpec::cpu(), K::Cpu),
      device("NVIDIA GeForce RTX 4070", DeviceSpec::cuda(0), K::Gpu, 12282, 0),
      device("GeForce RTX 4070", DeviceSpec::vulkan(1), K::Gpu, 12000, 11000),
      device("Apple M2", DeviceSpec::metal(), K::IntegratedGpu, 10922, 0),
      device("Intel(R) Iris(R) Xe Graphics", DeviceSpec::vulkan(2), K::IntegratedGpu, 0, 0),
      device("llvmpipe (LLVM 15.0.6, 256 bits)", DeviceSpec::vulkan(3), K::Gpu, 4096, 4096),
      device("Unknown accelerator", std::nullopt, K::Gpu, 4096, 4096),
      device("BLAS", DeviceSpec::vulkan(9), K::Accel),
      device("", DeviceSpec::vulkan(4), K::Gpu),
      device("", DeviceSpec::vulkan(5), K::Gpu),
  };
  const std::vector<voice_core::GpuInfo> gpus = gpus_from_devices(devices);
  ASSERT_EQ(gpus.size(), 6U);

  EXPECT_EQ(gpus[0].name, "NVIDIA GeForce RTX 4070");
  EXPECT_EQ(gpus[0].vendor, voice_core::GpuVendor::Nvidia);
  EXPECT_EQ(gpus[0].kind, voice_core::GpuKind::Discrete);
  // The rows merge although only one name starts with NVIDIA. The first row gives the name, and
  // both APIs are kept in list order.
  EXPECT_EQ(gpus[0].apis, (std::vector<GpuApi>{voice_core::GpuApiCuda{0, 6, 1}, voice_core::GpuApiVulkan{1}}));
  EXPECT_EQ(gpus[0].vram_mb, 12282U);       // the first's, kept
  EXPECT_EQ(gpus[0].vram_free_mb, 11000U);  // filled from the second, where it was absent

  EXPECT_EQ(gpus[1].vendor, voice_core::GpuVendor::Apple);
  EXPECT_TRUE(gpus[1].unified_memory);
  // A reported size of 0 means unknown, so it becomes an absent value and not "no memory free".
  EXPECT_EQ(gpus[1].vram_free_mb, std::nullopt);
  const std::string apple = json::to_text(json::write(gpus[1]));
  EXPECT_NE(apple.find(R"("vram_mb":10922,"vram_free_mb":null)"), std::string::npos) << apple;

  EXPECT_EQ(gpus[2].vendor, voice_core::GpuVendor::Intel);
  EXPECT_EQ(gpus[2].kind, voice_core::GpuKind::Integrated);
  EXPECT_TRUE(gpus[2].unified_memory);
  EXPECT_EQ(gpus[2].vram_mb, std::nullopt);
  EXPECT_EQ(gpus[3].vendor, voice_core::GpuVendor::Other);
  // Empty names never merge.
  EXPECT_EQ(gpus[4].apis, std::vector<GpuApi>{voice_core::GpuApiVulkan{4}});
  EXPECT_EQ(gpus[5].apis, std::vector<GpuApi>{voice_core::GpuApiVulkan{5}});
}

// For a Vulkan device the vendor is worked out from words in the description, which need not
// contain the maker's name: "Quadro" alone is enough.
TEST(HardwareProbeTest, VulkanVendorWords) {
  struct Case {
    std::string description;
    voice_core::GpuVendor vendor;
  };
  using V = voice_core::GpuVendor;
  // "Arc" counts only as a whole word: "Graphics Arc" is Intel, while "Archer" is Other.
  for (const Case& c : {Case{"Quadro P2000", V::Nvidia}, Case{"AMD Radeon RX 7600", V::Amd}, Case{"Radeon Pro", V::Amd},
                        Case{"Intel(R) Iris(R) Xe Graphics", V::Intel}, Case{"Mesa UHD 770", V::Intel},
                        Case{"Intel Arc A770", V::Intel}, Case{"Graphics Arc", V::Intel}, Case{"Apple M2", V::Apple},
                        Case{"SwiftShader Device", V::Other}, Case{"Archer", V::Other}}) {
    // One device per call, so no merge can hide a wrong vendor.
    const auto gpus = gpus_from_devices(std::vector{device(c.description, DeviceSpec::vulkan(0), ComputeKind::Gpu)});
    ASSERT_EQ(gpus.size(), 1U);
    EXPECT_EQ(gpus[0].vendor, c.vendor) << c.description;
  }
}

TEST(HardwareInfoCellTest, ProbesOnceForConcurrentCallers) {
  // Atomic because the probe runs on whichever caller thread gets there first.
  std::atomic<int> probes{0};
  HardwareInfoCell cell([&] {
    ++probes;
    voice_core::HardwareInfo info;
    info.ram_total_mb = 1234;
    return info;
  });
  // Eight threads race for the first get; each must see the finished value, whoever ran the probe.
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { EXPECT_EQ(cell.get().ram_total_mb, 1234U); });
  for (std::thread& caller : callers) caller.join();
  // Equal addresses show that get returns a reference to one stored object, not a fresh copy.
  EXPECT_EQ(&cell.get(), &cell.get());
  EXPECT_EQ(probes.load(), 1);
}

}  // namespace
}  // namespace hardware_probe_test
}  // namespace qv::voice_engine
