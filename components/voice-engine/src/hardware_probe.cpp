// qv/voice_engine/hardware_probe.cpp - the snapshot from the system's facts and the GPU merge.
#include "qv/voice_engine/hardware_probe.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "ascii_text.hpp"

#include "qv/text/unicode.hpp"

#include <algorithm>
#include <charconv>

namespace qv::voice_engine {
namespace {

using voice_core::GpuInfo;
using voice_core::GpuKind;
using voice_core::GpuVendor;

// The search is case-sensitive, so callers pass text already lowered and lower-case words.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// The first matching group wins, so the order of the tests matters when a description contains
// words of several vendors. The space in " arc" keeps it from matching inside a longer word such
// as "microarchitecture".
GpuVendor vendor_from_description(std::string_view description) {
  const std::string lower = ascii_lower(description);
  if (contains_any(lower, {"nvidia", "geforce", "quadro", "tesla", "rtx"})) return GpuVendor::Nvidia;
  if (contains_any(lower, {"amd", "radeon"})) return GpuVendor::Amd;
  if (contains_any(lower, {"intel", "iris", "uhd", " arc"})) return GpuVendor::Intel;
  if (contains_any(lower, {"apple"})) return GpuVendor::Apple;
  return GpuVendor::Other;
}

// Turns one listed device into a GPU record, or nothing for CPUs, accelerators and devices without
// a known spec. Each record returned has had an API entry added, which gpus_from_devices relies on
// when it reads the front one.
std::optional<GpuInfo> candidate(const ComputeDevice& device) {
  if (device.kind != ComputeKind::Gpu && device.kind != ComputeKind::IntegratedGpu) return std::nullopt;
  if (!device.device_spec) return std::nullopt;
  GpuInfo gpu;
  switch (device.device_spec->kind) {
    case voice_core::DeviceSpec::Kind::Metal:
      gpu.vendor = GpuVendor::Apple;
      gpu.kind = GpuKind::Integrated;
      gpu.unified_memory = true;
      gpu.apis.push_back(voice_core::GpuApiMetal{});
      break;
    case voice_core::DeviceSpec::Kind::Cuda:
      // The backend is not asked for the compute capability.
      gpu.vendor = GpuVendor::Nvidia;
      gpu.kind = GpuKind::Discrete;
      gpu.apis.push_back(voice_core::GpuApiCuda{device.device_spec->index, 6, 1});
      break;
    case voice_core::DeviceSpec::Kind::Vulkan: {
      // Metal and CUDA imply their vendor and kind, whereas Vulkan runs on many vendors' hardware,
      // so here the kind comes from the runtime and the vendor from the description.
      const bool integrated = device.kind == ComputeKind::IntegratedGpu;
      gpu.vendor = vendor_from_description(device.description);
      gpu.kind = integrated ? GpuKind::Integrated : GpuKind::Discrete;
      gpu.unified_memory = integrated;
      gpu.apis.push_back(voice_core::GpuApiVulkan{device.device_spec->index});
      break;
    }
    case voice_core::DeviceSpec::Kind::Auto:
    case voice_core::DeviceSpec::Kind::Cpu:
      return std::nullopt;
  }
  gpu.name = device.description;
  // Bytes are shifted down to MiB, so 8589934592 becomes 8192. Zero is taken as unknown and leaves
  // the field empty, which lets a later merge fill it from another backend.
  if (device.memory_total != 0) gpu.vram_mb = device.memory_total >> 20;
  if (device.memory_free != 0) gpu.vram_free_mb = device.memory_free >> 20;
  return gpu;
}

// Backends may describe one card differently, so either name may contain the other: "NVIDIA
// GeForce RTX 3060" matches "GeForce RTX 3060".
bool same_gpu(const GpuInfo& a, const GpuInfo& b) {
  // An empty string is found inside every other string, so without this test an unnamed device
  // would merge with any GPU.
  if (a.name.empty() || b.name.empty()) return false;
  const std::string x = ascii_lower(a.name);
  const std::string y = ascii_lower(b.name);
  return x.find(y) != std::string::npos || y.find(x) != std::string::npos;
}

}  // namespace

// Reads lists such as "0-3,8" into 0, 1, 2, 3, 8, keeping their order and any duplicates. Blank
// text is a valid empty list, while one malformed item rejects the whole text.
std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::vector<std::uint32_t> cpus;
  if (text.empty()) return cpus;
  const auto number = [](std::string_view piece) -> std::optional<std::uint32_t> {
    std::uint32_t value = 0;
    const auto [ptr, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first non-digit without an error, so the end pointer is compared
    // too; otherwise "8x" would pass as 8.
    if (piece.empty() || error != std::errc() || ptr != piece.data() + piece.size()) return std::nullopt;
    return value;
  };
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    const std::size_t dash = item.find('-');
    // Without a dash the count is npos, so the whole item is read and a single number becomes a
    // range of one.
    const auto first = number(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
    // The order test comes before the subtraction, which would wrap for a reversed range such as
    // "5-2". The width limit keeps a single item from filling memory.
    if (!first || !last || *last < *first || *last - *first > 65536) return std::nullopt;
    for (std::uint32_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
    // Leaving only after the last item is parsed means a trailing comma, as in "0,", produces an
    // empty item and is refused.
    if (comma == std::string_view::npos) return cpus;
    start = comma + 1;
  }
}

// Merges the backends' views of one card: a GPU listed under both CUDA and Vulkan becomes one
// record with two APIs.
std::vector<GpuInfo> gpus_from_devices(std::span<const ComputeDevice> devices) {
  std::vector<GpuInfo> gpus;
  for (const ComputeDevice& device : devices) {
    std::optional<GpuInfo> found = candidate(device);
    if (!found) continue;
    const auto match = std::ranges::find_if(gpus, [&](const GpuInfo& gpu) { return same_gpu(gpu, *found); });
    if (match == gpus.end()) {
      gpus.push_back(std::move(*found));
      continue;
    }
    // The record seen first keeps its name, vendor and kind; later ones add their API and fill
    // only the memory figures still missing.
    match->apis.push_back(found->apis.front());
    if (!match->vram_mb) match->vram_mb = found->vram_mb;
    if (!match->vram_free_mb) match->vram_free_mb = found->vram_free_mb;
  }
  return gpus;
}

voice_core::HardwareInfo probe_hardware(const SystemInfoReader& system, std::span<const ComputeDevice> devices) {
  voice_core::HardwareInfo info;
#if defined(__linux__)
  info.os = voice_core::OsKind::Linux;
#elif defined(__APPLE__)
  info.os = voice_core::OsKind::Macos;
#elif defined(_WIN32)
  info.os = voice_core::OsKind::Windows;
#endif
#if defined(__x86_64__)
  info.arch = voice_core::ArchKind::X86_64;
#elif defined(__aarch64__)
  info.arch = voice_core::ArchKind::Aarch64;
#endif
  const MemoryFacts memory = system.memory();
  info.ram_total_mb = memory.total_bytes >> 20;
  info.ram_available_mb = memory.available_bytes >> 20;

  const std::uint32_t processors = system.processor_count();
  if (processors > 0) {
    const std::string raw = system.brand();
    // An empty brand is replaced before trimming, and the next line catches one made only of
    // whitespace.
    info.cpu.brand = std::string(text::trim(raw.empty() ? std::string_view("unknown") : std::string_view(raw)));
    if (info.cpu.brand.empty()) info.cpu.brand = "unknown";
  }
  // The larger of the two counts is taken, with 1 as the floor, so the core count is never zero
  // even when the system reports nothing.
  info.cpu.logical_cores = std::max({processors, system.available_parallelism(), 1U});
  // When the physical count is unavailable, the logical count stands in for it.
  info.cpu.physical_cores = system.physical_cores().value_or(info.cpu.logical_cores);
  // A performance count of zero is treated as no split between core types, and both fields are
  // then left untouched.
  if (const std::optional<CoreTypes> types = system.core_types(); types && types->performance != 0) {
    info.cpu.perf_cores = types->performance;
    info.cpu.efficiency_cores = types->efficiency;
  }
  info.cpu.features = system.features();
  info.gpus = gpus_from_devices(devices);
  return info;
}

// Enumerating the devices also installs the log bridges, so this overload touches the native
// runtime, while the other works only on what it is given.
voice_core::HardwareInfo probe_hardware() { return probe_hardware(LinuxSystemInfo(), list_compute_devices()); }

}  // namespace qv::voice_engine
