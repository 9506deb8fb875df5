// qv/voice_native_sys/types_test.cpp - numeric types: half/bfloat16 conversions, the block
// layouts (checked against blocks packed by hand in the test) and the quantisers' error.
#include "qv/voice_native_sys/types.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qv::voice_native_sys {
namespace types_test {
namespace {

float bits_f(std::uint32_t u) { return std::bit_cast<float>(u); }

TEST(TypeTable, GeometryAndNames) {
  struct Row {
    DType type;
    std::uint32_t id;
    const char* name;
    std::int64_t block;
    std::size_t bytes;
    bool quantized;
  };
  const Row rows[] = {
      {DType::F32, 0, "f32", 1, 4, false},       {DType::F16, 1, "f16", 1, 2, false},
      {DType::Q8_0, 8, "q8_0", 32, 34, true},    {DType::Q4_K, 12, "q4_K", 256, 144, true},
      {DType::Q6_K, 14, "q6_K", 256, 210, true}, {DType::BF16, 30, "bf16", 1, 2, false},
  };
  for (const Row& r : rows) {
    const TypeTraits* t = type_traits(r.type);
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_EQ(type_traits_by_id(r.id), t);
    EXPECT_EQ(t->name, r.name);
    EXPECT_EQ(t->block_size, r.block);
    EXPECT_EQ(t->block_bytes, r.bytes);
    EXPECT_EQ(t->quantized, r.quantized);
  }
  // Ids of GGUF types the runtime does not carry, and ids past the end.
  for (std::uint32_t id : {2u, 3u, 6u, 7u, 9u, 10u, 11u, 13u, 15u, 16u, 29u, 31u, 1000u}) {
    EXPECT_EQ(type_traits_by_id(id), nullptr) << id;
  }
  EXPECT_EQ(type_traits(static_cast<DType>(2)), nullptr);
  EXPECT_EQ(row_bytes(DType::F32, 3), 12u);
  EXPECT_EQ(row_bytes(DType::F16, 3), 6u);
  EXPECT_EQ(row_bytes(DType::Q8_0, 64), 68u);
  EXPECT_EQ(row_bytes(DType::Q4_K, 512), 288u);
  EXPECT_EQ(row_bytes(DType::Q6_K, 256), 210u);
  EXPECT_EQ(row_bytes(static_cast<DType>(2), 32), 0u);
}

TEST(Half, ToFloatTable) {
  struct Row {
    std::uint16_t h;
    float f;
  };
  const Row rows[] = {
      {0x0000, 0.0f},
      {0x3c00, 1.0f},
      {0xc000, -2.0f},
      {0x3555, 0.333251953125f},
      {0x7bff, 65504.0f},
      {0x0400, 0x1p-14f},
      {0x0001, 0x1p-24f},
      {0x03ff, 1023 * 0x1p-24f},
      {0x8001, -0x1p-24f},
      {0x7c00, std::numeric_limits<float>::infinity()},
      {0xfc00, -std::numeric_limits<float>::infinity()},
  };
  for (const Row& r : rows) EXPECT_EQ(fp16_to_fp32(r.h), r.f) << std::hex << r.h;
  EXPECT_TRUE(std::signbit(fp16_to_fp32(0x8000)));
  EXPECT_EQ(fp16_to_fp32(0x8000), 0.0f);
  EXPECT_TRUE(std::isnan(fp16_to_fp32(0x7e00)));
  EXPECT_TRUE(std::isnan(fp16_to_fp32(0x7c01)));
}

TEST(Half, FromFloatRoundsToNearestEven) {
  struct Row {
    float f;
    std::uint16_t h;
  };
  const float one_ulp_above_tie = std::nextafter(0x1p-25f, 1.0f);
  const Row rows[] = {
      {1.0f, 0x3c00},
      {-0.0f, 0x8000},
      {1.0f + 0x1p-11f, 0x3c00},      // tie between 0x3c00 and 0x3c01: even
      {1.0f + 3 * 0x1p-11f, 0x3c02},  // tie between 0x3c01 and 0x3c02: even
      {1.0f + 0x1p-11f + 0x1p-20f, 0x3c01},
      {65504.0f, 0x7bff},
      {65519.0f, 0x7bff},  // below the halfway point to 65536
      {65520.0f, 0x7c00},  // halfway: rounds to even, which is infinity
      {1e6f, 0x7c00},
      {-1e6f, 0xfc00},
      {std::numeric_limits<float>::infinity(), 0x7c00},
      {0x1p-14f, 0x0400},                        // smallest normal
      {std::nextafter(0x1p-14f, 0.0f), 0x0400},  // rounds up into the smallest normal
      {0x1p-24f, 0x0001},                        // smallest subnormal
      {0x1p-25f, 0x0000},                        // tie between 0 and the smallest subnormal: even
      {one_ulp_above_tie, 0x0001},
      {3 * 0x1p-25f, 0x0002},  // tie between 1 and 2 subnormal steps: even
      {5 * 0x1p-25f, 0x0002},  // tie between 2 and 3: even
      {1e-10f, 0x0000},
      {-1e-10f, 0x8000},
      {bits_f(0x00000001), 0x0000},  // float subnormal
  };
  for (const Row& r : rows) EXPECT_EQ(fp32_to_fp16(r.f), r.h) << r.f;
  const std::uint16_t nan = fp32_to_fp16(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan & 0x7c00, 0x7c00);
  EXPECT_NE(nan & 0x03ff, 0);
  // A signalling NaN whose payload sits only in the low bits must not turn into infinity.
  const std::uint16_t snan = fp32_to_fp16(bits_f(0x7f800001));
  EXPECT_NE(snan & 0x03ff, 0);
}

TEST(Half, EveryHalfSurvivesTheRoundTrip) {
  for (std::uint32_t h = 0; h <= 0xffff; ++h) {
    const float f = fp16_to_fp32(static_cast<std::uint16_t>(h));
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(fp16_to_fp32(fp32_to_fp16(f))));
      continue;
    }
    ASSERT_EQ(fp32_to_fp16(f), h) << std::hex << h;
  }
}

TEST(BFloat16, ConversionTable) {
  EXPECT_EQ(bf16_to_fp32(0x3f80), 1.0f);
  EXPECT_EQ(bf16_to_fp32(0xc040), -3.0f);
  EXPECT_EQ(bf16_to_fp32(0x0001), bits_f(0x00010000));  // subnormals are kept
  struct Row {
    float f;
    std::uint16_t h;
  };
  const Row rows[] = {
      {1.0f, 0x3f80},
      {1.0f + 0x1p-8f, 0x3f80},      // tie: even
      {1.0f + 3 * 0x1p-8f, 0x3f82},  // tie: even
      {1.0f + 0x1p-8f + 0x1p-20f, 0x3f81},
      {-2.0f, 0xc000},
      {bits_f(0x7f7fffff), 0x7f80},  // largest float rounds up to infinity
      {std::numeric_limits<float>::infinity(), 0x7f80},
      {bits_f(0x00018000), 0x0002},  // subnormal tie: even
  };
  for (const Row& r : rows) EXPECT_EQ(fp32_to_bf16(r.f), r.h) << r.f;
  for (std::uint32_t nan_bits : {0x7fc00000u, 0x7f800001u, 0xff800001u, 0x7fffffffu}) {
    const std::uint16_t h = fp32_to_bf16(bits_f(nan_bits));
    EXPECT_TRUE(std::isnan(bf16_to_fp32(h))) << std::hex << nan_bits;
    EXPECT_EQ(h & 0x8000, (nan_bits >> 16) & 0x8000);
  }
}

std::vector<float> dequantize(DType t, const void* block, std::int64_t n) {
  std::vector<float> out(static_cast<std::size_t>(n));
  type_traits(t)->to_float(block, out.data(), n);
  return out;
}

TEST(BlockLayout, Q8_0KnownBlock) {
  BlockQ8_0 b[2];
  b[0].d = 0x3800;  // 0.5
  b[1].d = 0xbc00;  // -1.0
  for (int i = 0; i < 32; ++i) {
    b[0].qs[i] = static_cast<std::int8_t>(i - 16);
    b[1].qs[i] = static_cast<std::int8_t>(i == 0 ? -128 : 127 - i);
  }
  const auto y = dequantize(DType::Q8_0, b, 64);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(y[i], 0.5f * static_cast<float>(i - 16));
    EXPECT_EQ(y[32 + i], -1.0f * static_cast<float>(i == 0 ? -128 : 127 - i));
  }
}

TEST(BlockLayout, Q4_KKnownBlock) {
  // Sub-block scales and mins chosen to exercise both halves of the 12-byte packing.
  const int sc[8] = {1, 2, 3, 4, 17, 33, 50, 63};
  const int mn[8] = {0, 5, 10, 63, 20, 40, 1, 16};
  // Packed by hand: bytes 0-3 hold sc0..3 in bits 0-5 and bits 4-5 of sc4..7 in bits 6-7;
  // bytes 4-7 the same for the mins; bytes 8-11 hold sc4..7 bits 0-3 and mn4..7 bits 0-3.
  const std::uint8_t scales[12] = {0x41, 0x82, 0xC3, 0xC4, 0x40, 0x85,
                                   0x0A, 0x7F, 0x41, 0x81, 0x12, 0x0F};
  BlockQ4_K b{};
  b.d = 0x3c00;     // 1.0
  b.dmin = 0x3800;  // 0.5
  std::memcpy(b.scales, scales, sizeof scales);
  // Value n: run c = n / 64 of 32 bytes; its first 32 values are the low nibbles, the next 32
  // the high nibbles.
  int q[256];
  for (int n = 0; n < 256; ++n) q[n] = (n * 7 + 3) % 16;
  for (int c = 0; c < 4; ++c) {
    for (int l = 0; l < 32; ++l) {
      b.qs[32 * c + l] = static_cast<std::uint8_t>(q[64 * c + l] | (q[64 * c + 32 + l] << 4));
    }
  }
  const auto y = dequantize(DType::Q4_K, &b, 256);
  for (int n = 0; n < 256; ++n) {
    const int j = n / 32;
    const float want = 1.0f * static_cast<float>(sc[j] * q[n]) - 0.5f * static_cast<float>(mn[j]);
    ASSERT_EQ(y[n], want) << "value " << n;
  }
}

TEST(BlockLayout, Q6_KKnownBlock) {
  const std::int8_t scales[16] = {1, -2, 3, -4, 5, 6, -7, 8, 127, -128, 10, 11, 12, 13, 14, 15};
  BlockQ6_K b{};
  b.d = 0x3400;  // 0.25
  std::memcpy(b.scales, scales, sizeof scales);
  // Value n: half h = n / 128; within it r = n % 128, k = r / 32, l = r % 32. Low 4 bits in
  // ql[64h + l + 32(k & 1)] (low nibble for k < 2, high nibble otherwise); high 2 bits in
  // bits 2k..2k+1 of qh[32h + l].
  int q[256];
  for (int n = 0; n < 256; ++n) q[n] = (n * 11 + 5) % 64;
  for (int n = 0; n < 256; ++n) {
    const int h = n / 128;
    const int k = (n % 128) / 32;
    const int l = n % 32;
    b.ql[64 * h + l + 32 * (k & 1)] |= static_cast<std::uint8_t>((q[n] & 15) << (k < 2 ? 0 : 4));
    b.qh[32 * h + l] |= static_cast<std::uint8_t>((q[n] >> 4) << (2 * k));
  }
  const auto y = dequantize(DType::Q6_K, &b, 256);
  for (int n = 0; n < 256; ++n) {
    const float want = 0.25f * static_cast<float>(scales[n / 16] * (q[n] - 32));
    ASSERT_EQ(y[n], want) << "value " << n;
  }
}

std::vector<float> test_signal(std::size_t n, float outlier) {
  std::vector<float> v(n);
  std::uint32_t s = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    v[i] = static_cast<float>(s >> 8) * 0x1p-23f - 1.0f;  // [-1, 1)
    v[i] += 0.3f * std::sin(static_cast<float>(i) * 0.05f);
  }
  if (outlier != 0.0f) v[n / 3] = outlier;
  return v;
}

struct QuantCase {
  DType type;
  float max_rel_rms;  // RMS error over RMS signal, with or without one large outlier
};

class Quantiser : public ::testing::TestWithParam<QuantCase> {};

TEST_P(Quantiser, RoundTripErrorIsBounded) {
  const QuantCase c = GetParam();
  const TypeTraits* t = type_traits(c.type);
  for (float outlier : {0.0f, 25.0f}) {
    const std::vector<float> x = test_signal(1024, outlier);
    std::vector<std::uint8_t> packed(row_bytes(c.type, 1024));
    t->from_float(x.data(), packed.data(), 1024);
    std::vector<float> y(1024);
    t->to_float(packed.data(), y.data(), 1024);
    double err = 0;
    double sig = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_TRUE(std::isfinite(y[i]));
      err += (x[i] - y[i]) * (x[i] - y[i]);
      sig += x[i] * x[i];
    }
    EXPECT_LT(std::sqrt(err / sig), c.max_rel_rms) << t->name << " outlier " << outlier;
    // The largest value of every block is kept closely: quantisers must not clip it.
    const auto block = static_cast<std::size_t>(t->block_size);
    for (std::size_t b = 0; b < x.size(); b += std::max<std::size_t>(block, 32)) {
      std::size_t arg = b;
      for (std::size_t i = b; i < b + std::max<std::size_t>(block, 32); ++i) {
        if (std::fabs(x[i]) > std::fabs(x[arg])) arg = i;
      }
      EXPECT_NEAR(y[arg], x[arg], std::fabs(x[arg]) * 0.1f) << t->name << " at " << arg;
    }
  }
  // All zeros stays all zeros (no division by a zero scale).
  const std::vector<float> zeros(256, 0.0f);
  std::vector<std::uint8_t> packed(row_bytes(c.type, 256));
  t->from_float(zeros.data(), packed.data(), 256);
  std::vector<float> y(256, 1.0f);
  t->to_float(packed.data(), y.data(), 256);
  for (float v : y) ASSERT_EQ(v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Quantiser,
    ::testing::Values(QuantCase{DType::F32, 1e-7f}, QuantCase{DType::F16, 5e-4f},
                      QuantCase{DType::BF16, 4e-3f}, QuantCase{DType::Q8_0, 0.015f},
                      QuantCase{DType::Q6_K, 0.05f}, QuantCase{DType::Q4_K, 0.12f}),
    [](const auto& p) { return std::string(type_traits(p.param.type)->name); });

TEST(Quantiser, Q4_KHandlesAllPositiveAndAllNegativeBlocks) {
  std::vector<float> x(256);
  for (int i = 0; i < 256; ++i) {
    x[i] = i < 128 ? 2.0f + 0.01f * static_cast<float>(i) : -3.0f - 0.02f * static_cast<float>(i);
  }
  std::vector<std::uint8_t> packed(row_bytes(DType::Q4_K, 256));
  type_traits(DType::Q4_K)->from_float(x.data(), packed.data(), 256);
  std::vector<float> y(256);
  type_traits(DType::Q4_K)->to_float(packed.data(), y.data(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(y[i], x[i], 0.35f) << i;
}

}  // namespace
}  // namespace types_test
}  // namespace qv::voice_native_sys
