// Tests of "benchmark.json": the written form and what reading accepts and refuses.
#include "qv/voice_runtime/benchmark.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv::voice_runtime {
namespace benchmark_test {
namespace {

using voice_core::DeviceSpec;

// The values are given by position, so they must follow the order in which the fields of Benchmark
// are declared. A new field in the middle would shift the rest.
Benchmark measured() {
  return {voice_core::Lang::Es, "builtin:es:lola", voice_core::Quality::Fast, DeviceSpec::cuda(1), true,
          "NVIDIA RTX 3060",    850,               120,                       900,                 2400,
          0.8F,                 3,                 1.0F,                      Verdict::Ok,         1767225600000};
}

// Compared byte for byte, so key order, two-space indentation, the short form of 0.8 and the
// missing final newline are all part of the format.
constexpr std::string_view kGolden = R"({
  "lang": "es",
  "voice_id": "builtin:es:lola",
  "quality": "fast",
  "device": {
    "cuda": 1
  },
  "gpu": true,
  "device_name": "NVIDIA RTX 3060",
  "load_ms": 850,
  "first_chunk_ms": 120,
  "phrase_ms": 900,
  "phrase_audio_ms": 2400,
  "rtf": 0.8,
  "phrases": 3,
  "speed": 1.0,
  "verdict": "ok",
  "measured_at_ms": 1767225600000
})";

// The golden text with one piece replaced.
std::string golden_with(std::string_view from, std::string_view to) {
  std::string text(kGolden);
  // Only the first match is replaced. For "{\n" that is the brace opening the document, not the
  // one of the device.
  const auto at = text.find(from);
  // EXPECT is used because ASSERT cannot leave a function that returns a value. If the piece is
  // missing, the replace below throws std::out_of_range.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(BenchmarkTest, WrittenFormIsGoldenAndReadsBack) {
  EXPECT_EQ(write_benchmark(measured()), kGolden);
  EXPECT_EQ(read_benchmark(kGolden).value(), measured());
}

TEST(BenchmarkTest, ReadingRules) {
  struct Case {
    std::string text;
    std::string error;  // empty: the read succeeds
  };
  // Must repeat the golden text exactly, line breaks included, or it will not be found.
  const std::string device = "\"device\": {\n    \"cuda\": 1\n  }";
  // Unknown keys are ignored, while a repeated or missing known key is an error. Variant names are
  // case-sensitive, and "cuda" needs its index where "cpu" stands alone.
  const Case cases[] = {
      {golden_with("\"ok\"", "\"fast\""), ""},
      {golden_with("\"ok\"", "\"slow\""), ""},
      {golden_with(device, R"("device": {"vulkan": 2})"), ""},
      {golden_with(device, R"("device": "cpu")"), ""},
      {golden_with("{\n", R"({"extra": [1], )"), ""},
      {golden_with("\"ok\"", "\"great\""), "unknown variant `great`, expected one of `fast`, `ok`, `slow`"},
      {golden_with("\"ok\"", "\"OK\""), "unknown variant `OK`, expected one of `fast`, `ok`, `slow`"},
      {golden_with(device, R"("device": "cuda")"), "invalid type: unit variant, expected newtype variant"},
      {golden_with(",\n  \"measured_at_ms\": 1767225600000", ""), "missing field `measured_at_ms`"},
      {golden_with("{\n", R"({"lang": "en", )"), "duplicate field `lang`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = read_benchmark(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << read.error().message;
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.error);
    }
  }
  // The table only shows that this form is accepted; here the index 2 must also arrive in the
  // device.
  EXPECT_EQ(read_benchmark(golden_with(device, R"("device": {"vulkan": 2})"))->device, DeviceSpec::vulkan(2));
}

}  // namespace
}  // namespace benchmark_test
}  // namespace qv::voice_runtime
