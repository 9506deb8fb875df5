// qv/voice_core/device_test.cpp - device text forms and backend device numbering.
#include "qv/voice_core/device_spec.hpp"

#include "qv/json/json.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::voice_core {
namespace device_test {
namespace {

// Checks DeviceSpec in its text and JSON forms, and the numbering read from backend device names.
// The JSON tests write and read back one value of each kind, then compare exact refusal messages,
// so both the spelling and the error wording are fixed here.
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
  // Covers both ends of the index: "CUDA" without digits is device 0, 4294967295 still fits 32
  // bits and 4294967296 does not. A name of another backend, or one shorter than the prefix such
  // as "cu", gives no value.
  const Case cases[] = {
      {"Vulkan12", "vulkan", 12U}, {"CUDA", "cuda", 0U},          {"cuda+3", "cuda", 3U},
      {"cuda-1", "cuda", std::nullopt}, {"cuda4294967296", "cuda", std::nullopt},
      {"cuda4294967295", "cuda", 4294967295U}, {"cuda+", "cuda", std::nullopt},
      {"cuda 1", "cuda", std::nullopt}, {"metal0", "cuda", std::nullopt}, {"cu", "cuda", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(device_index(c.name, c.prefix), c.want) << c.name;
}

TEST(DeviceSpecTest, JsonForms) {
  struct Case {
    DeviceSpec device;
    std::string_view text;
  };
  // Devices without an index are plain strings, those with one are an object with a single key;
  // what to_string gives as cuda:0 becomes {"cuda":0} here.
  const Case cases[] = {
      {DeviceSpec::automatic(), R"("auto")"},   {DeviceSpec::cpu(), R"("cpu")"},
      {DeviceSpec::metal(), R"("metal")"},      {DeviceSpec::cuda(0), R"({"cuda":0})"},
      {DeviceSpec::vulkan(4294967295U), R"({"vulkan":4294967295})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::to_text(json::write(c.device)), c.text);
    const auto read = json::read_text<DeviceSpec>(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(*read, c.device);
  }
  // Reading is wider than writing: a device without an index is also accepted as an object with
  // null, though it is written as a plain string.
  EXPECT_EQ(json::read_text<DeviceSpec>(R"({"cpu": null})"), DeviceSpec::cpu());
  EXPECT_EQ(json::read_text<DeviceSpec>(R"( { "cuda" : 7 } )"), DeviceSpec::cuda(7));
}

TEST(DeviceSpecTest, JsonRefusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The rows separate the ways to fail: an unknown name, an index that is absent or not an
  // unsigned 32-bit number, a value given where none belongs, and objects with no key or two.
  const Case cases[] = {
      {R"("gpu")", "unknown variant `gpu`, expected one of `auto`, `cpu`, `metal`, `cuda`, `vulkan`"},
      {R"("cuda")", "invalid type: unit variant, expected newtype variant"},
      {R"({"cuda": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"vulkan": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"cuda": "1"})", R"(invalid type: string "1", expected u32)"},
      {R"({"cuda": null})", "invalid type: null, expected u32"},
      {R"({"metal": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"rocm": 0})", "unknown variant `rocm`, expected one of `auto`, `cpu`, `metal`, `cuda`, `vulkan`"},
      {R"({"cuda": 0, "cpu": null})", "invalid value: map, expected map with a single key"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& c : cases) {
    const auto read = json::read_text<DeviceSpec>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message);
  }
}

}  // namespace
}  // namespace device_test
}  // namespace qv::voice_core
