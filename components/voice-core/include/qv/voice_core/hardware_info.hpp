// qv/voice_core/hardware_info.hpp - one snapshot of the machine, as the speech engine sees it.
//
// Filled by the hardware probe of voice-engine; read by engine planning, calibration (whose
// fingerprint hashes its compact JSON) and the voice service's device report. JSON keys follow
// the declaration order; absent optional values are written as null, never left out. A GPU api
// is "metal", "dx12", {"cuda": {"device", "cc_major", "cc_minor"}} or {"vulkan": {"device"}}.
// Lives on: any thread (plain value).
// Errors: qv::json::ReadError (reading a GPU api).
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv::voice_core {

enum class OsKind : std::uint8_t { Macos = 0, Windows = 1, Linux = 2, Other = 3 };
enum class ArchKind : std::uint8_t { Aarch64 = 0, X86_64 = 1, Other = 2 };
enum class GpuVendor : std::uint8_t { Apple = 0, Nvidia = 1, Amd = 2, Intel = 3, Other = 4 };
enum class GpuKind : std::uint8_t { Integrated = 0, Discrete = 1, Virtual = 2 };

constexpr auto json_shape(std::type_identity<OsKind>) {
  return json::enumeration<OsKind>(
      {{"macos", OsKind::Macos}, {"windows", OsKind::Windows}, {"linux", OsKind::Linux}, {"other", OsKind::Other}});
}
constexpr auto json_shape(std::type_identity<ArchKind>) {
  return json::enumeration<ArchKind>(
      {{"aarch64", ArchKind::Aarch64}, {"x86_64", ArchKind::X86_64}, {"other", ArchKind::Other}});
}
constexpr auto json_shape(std::type_identity<GpuVendor>) {
  return json::enumeration<GpuVendor>({{"apple", GpuVendor::Apple},
                                       {"nvidia", GpuVendor::Nvidia},
                                       {"amd", GpuVendor::Amd},
                                       {"intel", GpuVendor::Intel},
                                       {"other", GpuVendor::Other}});
}
constexpr auto json_shape(std::type_identity<GpuKind>) {
  return json::enumeration<GpuKind>(
      {{"integrated", GpuKind::Integrated}, {"discrete", GpuKind::Discrete}, {"virtual", GpuKind::Virtual}});
}

struct GpuApiMetal {
  friend bool operator==(const GpuApiMetal&, const GpuApiMetal&) = default;
};
struct GpuApiCuda {
  std::uint32_t device = 0;
  std::uint32_t cc_major = 0;
  std::uint32_t cc_minor = 0;
  friend bool operator==(const GpuApiCuda&, const GpuApiCuda&) = default;
};
struct GpuApiVulkan {
  std::uint32_t device = 0;
  friend bool operator==(const GpuApiVulkan&, const GpuApiVulkan&) = default;
};
struct GpuApiDx12 {
  friend bool operator==(const GpuApiDx12&, const GpuApiDx12&) = default;
};

// Alternatives in value order 0..3; only ever appended.
using GpuApi = std::variant<GpuApiMetal, GpuApiCuda, GpuApiVulkan, GpuApiDx12>;

[[nodiscard]] std::expected<GpuApi, json::ReadError> read_gpu_api(json::NodeView view);
[[nodiscard]] json::OrderedValue write_gpu_api(const GpuApi& api);

constexpr auto json_shape(std::type_identity<GpuApi>) { return json::custom<GpuApi>(&read_gpu_api, &write_gpu_api); }

struct CpuFeatures {
  bool avx2 = false;
  bool avx512 = false;
  bool fma = false;
  bool f16c = false;
  bool neon = false;
  bool dotprod = false;
  bool i8mm = false;
  bool bf16 = false;
  bool fp16 = false;
  friend bool operator==(const CpuFeatures&, const CpuFeatures&) = default;
};

constexpr auto json_shape(std::type_identity<CpuFeatures>) {
  using json::field;
  using C = CpuFeatures;
  return json::record<C>("CpuFeatures", field("avx2", &C::avx2), field("avx512", &C::avx512), field("fma", &C::fma),
                         field("f16c", &C::f16c), field("neon", &C::neon), field("dotprod", &C::dotprod),
                         field("i8mm", &C::i8mm), field("bf16", &C::bf16), field("fp16", &C::fp16));
}

struct CpuInfo {
  std::string brand;  // trimmed; empty when the system reports no processor
  std::uint32_t physical_cores = 0;
  std::uint32_t logical_cores = 0;
  std::optional<std::uint32_t> perf_cores;        // processors with two core types only
  std::optional<std::uint32_t> efficiency_cores;  // likewise
  CpuFeatures features;
  friend bool operator==(const CpuInfo&, const CpuInfo&) = default;
};

constexpr auto json_shape(std::type_identity<CpuInfo>) {
  using json::field;
  return json::record<CpuInfo>("CpuInfo", field("brand", &CpuInfo::brand),
                               field("physical_cores", &CpuInfo::physical_cores),
                               field("logical_cores", &CpuInfo::logical_cores),
                               field("perf_cores", &CpuInfo::perf_cores),
                               field("efficiency_cores", &CpuInfo::efficiency_cores),
                               field("features", &CpuInfo::features));
}

struct GpuInfo {
  std::string name;
  GpuVendor vendor = GpuVendor::Other;
  GpuKind kind = GpuKind::Discrete;
  std::optional<std::uint64_t> vram_mb;       // total MiB; none when the backend reports 0
  std::optional<std::uint64_t> vram_free_mb;  // free MiB at the probe; none when reported 0
  bool unified_memory = false;
  std::vector<GpuApi> apis;  // discovery order, never empty
  friend bool operator==(const GpuInfo&, const GpuInfo&) = default;
};

constexpr auto json_shape(std::type_identity<GpuInfo>) {
  using json::field;
  return json::record<GpuInfo>("GpuInfo", field("name", &GpuInfo::name), field("vendor", &GpuInfo::vendor),
                               field("kind", &GpuInfo::kind), field("vram_mb", &GpuInfo::vram_mb),
                               field("vram_free_mb", &GpuInfo::vram_free_mb),
                               field("unified_memory", &GpuInfo::unified_memory), field("apis", &GpuInfo::apis));
}

struct HardwareInfo {
  OsKind os = OsKind::Other;
  ArchKind arch = ArchKind::Other;
  CpuInfo cpu;
  std::uint64_t ram_total_mb = 0;
  std::uint64_t ram_available_mb = 0;
  std::vector<GpuInfo> gpus;
  friend bool operator==(const HardwareInfo&, const HardwareInfo&) = default;
};

constexpr auto json_shape(std::type_identity<HardwareInfo>) {
  using json::field;
  using H = HardwareInfo;
  return json::record<H>("HardwareInfo", field("os", &H::os), field("arch", &H::arch), field("cpu", &H::cpu),
                         field("ram_total_mb", &H::ram_total_mb), field("ram_available_mb", &H::ram_available_mb),
                         field("gpus", &H::gpus));
}

}  // namespace qv::voice_core
