// qv/voice_native_sys/quants_q8_0.cpp - Q8_0: blocks of 32 int8 values with one fp16 scale.
#include <algorithm>
#include <cmath>

#include "qv/voice_native_sys/types.hpp"
#include "quants_impl.hpp"

namespace qv::voice_native_sys {

// Stores each block of 32 floats as int8 multiples of one fp16 scale, taken from the block's
// largest magnitude, and multiplies them back on reading.
void dequantize_q8_0(const void* src, float* dst, std::int64_t n) {
  const auto* blocks = static_cast<const BlockQ8_0*>(src);
  for (std::int64_t b = 0; b < n / kQk8_0; ++b) {
    const float d = fp16_to_fp32(blocks[b].d);
    for (std::int64_t i = 0; i < kQk8_0; ++i) dst[b * kQk8_0 + i] = d * blocks[b].qs[i];
  }
}

void quantize_q8_0(const float* src, void* dst, std::int64_t n) {
  auto* blocks = static_cast<BlockQ8_0*>(dst);
  for (std::int64_t b = 0; b < n / kQk8_0; ++b) {
    const float* x = src + b * kQk8_0;
    float amax = 0.0f;
    for (std::int64_t i = 0; i < kQk8_0; ++i) amax = std::max(amax, std::fabs(x[i]));
    blocks[b].d = fp32_to_fp16(amax / 127.0f);
    const float d = fp16_to_fp32(blocks[b].d);
    // The scale read back from fp16 is the one the reader will use. An all-zero block has scale 0
    // and gets zero quants instead of a division by zero.
    const float inv = d > 0.0f ? 1.0f / d : 0.0f;
    for (std::int64_t i = 0; i < kQk8_0; ++i) {
      // A very small scale can lose much in fp16 rounding and push the quotient past 127, hence
      // the clamp.
      const float q = std::clamp(std::nearbyint(x[i] * inv), -127.0f, 127.0f);
      blocks[b].qs[i] = static_cast<std::int8_t>(q);
    }
  }
}

}  // namespace qv::voice_native_sys
