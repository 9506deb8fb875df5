// qv/voice_core/device_spec_test.cpp - device text forms and backend device numbering.
#include "qv/voice_core/device_spec.hpp"

#include <gtest/gtest.h>

namespace qv::voice_core {
namespace {

// Checks the short text forms of DeviceSpec and the number device_index reads from a backend
// device name, given the expected prefix.
TEST(DeviceSpecTest, TextForms) {
  EXPECT_EQ(to_string(DeviceSpec::automatic()), "auto");
  EXPECT_EQ(to_string(DeviceSpec::cpu()), "cpu");
  EXPECT_EQ(to_string(DeviceSpec::metal()), "metal");
  EXPECT_EQ(to_string(DeviceSpec::cuda(0)), "cuda:0");
  EXPECT_EQ(to_string(DeviceSpec::vulkan(4294967295U)), "vulkan:4294967295");
}

TEST(DeviceSpecTest, DeviceIndex) {
  struct Case {
    std::string_view name;
    std::string_view prefix;
    std::optional<std::uint32_t> want;
  };
  // The prefix is matched without regard to case, a missing number means 0 and a plus sign is
  // accepted. A minus, a space, a lone plus or 4294967296, one past the unsigned 32-bit range,
  // gives no value.
  const Case cases[] = {
      {"Vulkan12", "vulkan", 12U}, {"CUDA", "cuda", 0U},          {"cuda+3", "cuda", 3U},
      {"cuda-1", "cuda", std::nullopt}, {"cuda4294967296", "cuda", std::nullopt},
      {"cuda4294967295", "cuda", 4294967295U}, {"cuda+", "cuda", std::nullopt},
      {"cuda 1", "cuda", std::nullopt}, {"metal0", "cuda", std::nullopt}, {"cu", "cuda", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(device_index(c.name, c.prefix), c.want) << c.name;
}

}  // namespace
}  // namespace qv::voice_core
