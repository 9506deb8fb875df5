// qv/voice_core/hardware_info_test.cpp - the JSON form of a hardware snapshot.
#include "qv/voice_core/hardware_info.hpp"

#include <gtest/gtest.h>

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

namespace qv::voice_core {
namespace hardware_info_test {
namespace {

// Holds the JSON of a hardware snapshot to an exact text, then writes single GPU APIs and reads
// them back. The full-string comparison makes key order, null for unset values and the shape of
// each API part of the contract, so adding or moving a field means changing the expected text.
TEST(HardwareInfoTest, KeyOrderAndNulls) {
  HardwareInfo info;
  info.os = OsKind::Linux;
  info.arch = ArchKind::X86_64;
  info.cpu.brand = "AMD \"Ryzen\"";
  info.cpu.physical_cores = 8;
  info.cpu.logical_cores = 16;
  // Just two flags are set; the other seven must still be written, as false.
  info.cpu.features.avx2 = true;
  info.cpu.features.fma = true;
  info.ram_total_mb = 32000;
  info.ram_available_mb = 20000;
  // Values go by position: 8192 is vram_mb, the empty braces leave vram_free_mb unset and so null,
  // and false is unified_memory.
  info.gpus.push_back(GpuInfo{"GeForce", GpuVendor::Nvidia, GpuKind::Discrete, 8192, {}, false,
                              {GpuApiCuda{0, 6, 1}, GpuApiVulkan{1}, GpuApiMetal{}, GpuApiDx12{}}});
  EXPECT_EQ(json::to_text(json::write(info)),
            R"({"os":"linux","arch":"x86_64","cpu":{"brand":"AMD \"Ryzen\"","physical_cores":8,"logical_cores":16,)"
            R"("perf_cores":null,"efficiency_cores":null,"features":{"avx2":true,"avx512":false,"fma":true,)"
            R"("f16c":false,"neon":false,"dotprod":false,"i8mm":false,"bf16":false,"fp16":false}},)"
            R"("ram_total_mb":32000,"ram_available_mb":20000,"gpus":[{"name":"GeForce","vendor":"nvidia",)"
            R"("kind":"discrete","vram_mb":8192,"vram_free_mb":null,"unified_memory":false,)"
            R"("apis":[{"cuda":{"device":0,"cc_major":6,"cc_minor":1}},{"vulkan":{"device":1}},"metal","dx12"]}]})");
  EXPECT_EQ(json::to_text(json::write(HardwareInfo{}.gpus)), "[]");
}

TEST(HardwareInfoTest, GpuApiReadsBack) {
  // Both written shapes are covered: APIs without data become bare strings, those with data an
  // object with one key.
  for (const GpuApi& api : {GpuApi(GpuApiMetal{}), GpuApi(GpuApiCuda{3, 8, 6}), GpuApi(GpuApiVulkan{2}),
                            GpuApi(GpuApiDx12{})}) {
    const auto read = json::read_text<GpuApi>(json::to_text(write_gpu_api(api)));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, api);
  }
  EXPECT_FALSE(json::read_text<GpuApi>(R"("opencl")"));
  // Refused because cc_major and cc_minor are absent; no default fills them in.
  EXPECT_FALSE(json::read_text<GpuApi>(R"({"cuda":{"device":1}})"));
  // Each entry is complete here, but an API object may hold just one key.
  EXPECT_FALSE(json::read_text<GpuApi>(R"({"cuda":{"device":1,"cc_major":1,"cc_minor":1},"vulkan":{"device":1}})"));
}

}  // namespace
}  // namespace hardware_info_test
}  // namespace qv::voice_core
