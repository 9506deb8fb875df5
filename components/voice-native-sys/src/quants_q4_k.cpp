// qv/voice_native_sys/quants_q4_k.cpp - Q4_K: 256 values in 8 sub-blocks of 32 4-bit quants,
// each sub-block with a 6-bit scale and a 6-bit min under two fp16 super-scales.
#include <algorithm>
#include <cmath>

#include "qv/voice_native_sys/types.hpp"
#include "quants_impl.hpp"

namespace qv::voice_native_sys {
namespace {

constexpr int kSub = 32;

// Sub-blocks 0 to 3 keep their six bits whole in bytes 0 to 7. The top two bits of those bytes
// belong to sub-blocks 4 to 7, whose low nibbles share bytes 8 to 11. A scale of 45 in sub-block 5
// is 13 in s[9] and 2 at the top of s[1]: 13 | (2 << 4) = 45.
void scale_min(const std::uint8_t* s, int j, int& sc, int& m) {
  if (j < 4) {
    sc = s[j] & 63;
    m = s[j + 4] & 63;
    return;
  }
  sc = (s[j + 4] & 15) | ((s[j - 4] >> 6) << 4);
  m = (s[j + 4] >> 4) | ((s[j] >> 6) << 4);
}

// Smallest 6-bit multiplier k with k * unit >= need (0 when unit is 0).
int ceil_6bit(float need, float unit) {
  if (unit <= 0.0f) return 0;
  // The fp16 unit may have been rounded down, so the largest need can come out just above 63 and
  // ceil to 64, which six bits cannot hold.
  return static_cast<int>(std::clamp(std::ceil(need / unit), 0.0f, 63.0f));
}

void quantize_block(const float* x, BlockQ4_K& out) {
  float lo[8];
  float hi[8];
  float neg_min_max = 0.0f;
  for (int j = 0; j < 8; ++j) {
    const float* v = x + j * kSub;
    // Mins are stored as magnitudes to subtract, so a sub-block with no negative value gets 0.
    lo[j] = std::min(0.0f, *std::min_element(v, v + kSub));
    hi[j] = std::max(lo[j], *std::max_element(v, v + kSub));
    neg_min_max = std::max(neg_min_max, -lo[j]);
  }
  // Mins first, rounded up so that the lowest value of every sub-block stays reachable.
  out.dmin = fp32_to_fp16(neg_min_max / 63.0f);
  const float dmin = fp16_to_fp32(out.dmin);
  int m[8];
  float step_need[8];
  float step_max = 0.0f;
  for (int j = 0; j < 8; ++j) {
    m[j] = ceil_6bit(-lo[j], dmin);
    // Fifteen steps must span from -offset up to hi: with hi = 2 and an offset of 1 the step is 3
    // / 15 = 0.2.
    step_need[j] = (hi[j] + dmin * static_cast<float>(m[j])) / 15.0f;
    step_max = std::max(step_max, step_need[j]);
  }
  out.d = fp32_to_fp16(step_max / 63.0f);
  const float d = fp16_to_fp32(out.d);
  int sc[8];
  for (int j = 0; j < 8; ++j) sc[j] = ceil_6bit(step_need[j], d);

  for (int j = 0; j < 4; ++j) {
    out.scales[j] = static_cast<std::uint8_t>((sc[j] & 63) | ((sc[j + 4] >> 4) << 6));
    out.scales[j + 4] = static_cast<std::uint8_t>((m[j] & 63) | ((m[j + 4] >> 4) << 6));
    out.scales[j + 8] = static_cast<std::uint8_t>((sc[j + 4] & 15) | ((m[j + 4] & 15) << 4));
  }
  std::uint8_t q[256];
  for (int j = 0; j < 8; ++j) {
    const float step = d * static_cast<float>(sc[j]);
    const float offset = dmin * static_cast<float>(m[j]);
    for (int i = 0; i < kSub; ++i) {
      // With step 0.2 and offset 1, 0.6 becomes 8 and reads back as 0.6. A zero step stores 0,
      // which reads back as -offset.
      const float v = step > 0.0f ? std::nearbyint((x[j * kSub + i] + offset) / step) : 0.0f;
      q[j * kSub + i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 15.0f));
    }
  }
  for (int c = 0; c < 4; ++c) {
    for (int l = 0; l < 32; ++l) {
      out.qs[32 * c + l] = static_cast<std::uint8_t>(q[64 * c + l] | (q[64 * c + 32 + l] << 4));
    }
  }
}

}  // namespace

void dequantize_q4_k(const void* src, float* dst, std::int64_t n) {
  const auto* blocks = static_cast<const BlockQ4_K*>(src);
  for (std::int64_t b = 0; b < n / kQkK; ++b) {
    const BlockQ4_K& blk = blocks[b];
    const float d = fp16_to_fp32(blk.d);
    const float dmin = fp16_to_fp32(blk.dmin);
    float* y = dst + b * kQkK;
    for (int c = 0; c < 4; ++c) {
      int sc0 = 0;
      int m0 = 0;
      int sc1 = 0;
      int m1 = 0;
      scale_min(blk.scales, 2 * c, sc0, m0);
      scale_min(blk.scales, 2 * c + 1, sc1, m1);
      const float d0 = d * static_cast<float>(sc0);
      const float o0 = dmin * static_cast<float>(m0);
      const float d1 = d * static_cast<float>(sc1);
      const float o1 = dmin * static_cast<float>(m1);
      const std::uint8_t* q = blk.qs + 32 * c;
      for (int l = 0; l < 32; ++l) {
        y[64 * c + l] = d0 * static_cast<float>(q[l] & 15) - o0;
        y[64 * c + 32 + l] = d1 * static_cast<float>(q[l] >> 4) - o1;
      }
    }
  }
}

void quantize_q4_k(const float* src, void* dst, std::int64_t n) {
  auto* blocks = static_cast<BlockQ4_K*>(dst);
  for (std::int64_t b = 0; b < n / kQkK; ++b) quantize_block(src + b * kQkK, blocks[b]);
}

}  // namespace qv::voice_native_sys
