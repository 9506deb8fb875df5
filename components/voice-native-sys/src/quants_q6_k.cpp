// qv/voice_native_sys/quants_q6_k.cpp - Q6_K: 256 values in 16 sub-blocks of 16 6-bit quants
// (offset by 32), each sub-block with an int8 scale under one fp16 super-scale.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/voice_native_sys/types.hpp"
#include "quants_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Packs floats into blocks of 6-bit quants and unpacks them as d * scale * (q - 32). For each
// sub-block quantize_block finds the step its largest magnitude needs, expresses the steps as
// multiples of one fp16 super-scale, and splits each quant into a low nibble in ql and two high
// bits in qh. dequantize_q6_k reads four quants at a time from that same layout, so a change on
// one side must be matched on the other.
void quantize_block(const float* x, BlockQ6_K& out) {
  float need[16];
  float need_max = 0.0f;
  for (int j = 0; j < 16; ++j) {
    float amax = 0.0f;
    for (int i = 0; i < 16; ++i) amax = std::max(amax, std::fabs(x[16 * j + i]));
    need[j] = amax / 31.0f;
    need_max = std::max(need_max, need[j]);
  }
  out.d = fp32_to_fp16(need_max / 127.0f);
  const float d = fp16_to_fp32(out.d);
  // The loop below ORs the quants in piece by piece, so bytes left over in the output would
  // corrupt them.
  std::memset(out.ql, 0, sizeof out.ql);
  std::memset(out.qh, 0, sizeof out.qh);
  for (int j = 0; j < 16; ++j) {
    // Rounded up so that the largest value of the sub-block stays inside -31..31.
    const float sc = d > 0.0f ? std::clamp(std::ceil(need[j] / d), 0.0f, 127.0f) : 0.0f;
    out.scales[j] = static_cast<std::int8_t>(sc);
    const float step = d * sc;
    for (int i = 0; i < 16; ++i) {
      const int idx = 16 * j + i;
      const float v = step > 0.0f ? std::nearbyint(x[idx] / step) : 0.0f;
      const auto q = static_cast<unsigned>(std::clamp(v, -32.0f, 31.0f) + 32.0f);
      const int half = idx / 128;
      const int k = (idx % 128) / 32;
      const int l = idx % 32;
      // Index 70 gives half 0, k 2 and l 6, so its low nibble goes to the upper half of ql[6] and
      // its two high bits to bits 4 and 5 of qh[6], where q2 is read.
      out.ql[64 * half + l + 32 * (k & 1)] |=
          static_cast<std::uint8_t>((q & 15u) << (4 * (k >> 1)));
      out.qh[32 * half + l] |= static_cast<std::uint8_t>((q >> 4) << (2 * k));
    }
  }
}

}  // namespace

void dequantize_q6_k(const void* src, float* dst, std::int64_t n) {
  const auto* blocks = static_cast<const BlockQ6_K*>(src);
  for (std::int64_t b = 0; b < n / kQkK; ++b) {
    const BlockQ6_K& blk = blocks[b];
    const float d = fp16_to_fp32(blk.d);
    float* y = dst + b * kQkK;
    for (int half = 0; half < 2; ++half) {
      const std::uint8_t* ql = blk.ql + 64 * half;
      const std::uint8_t* qh = blk.qh + 32 * half;
      const std::int8_t* sc = blk.scales + 8 * half;
      for (int l = 0; l < 32; ++l) {
        // Each run of 32 values spans two sub-blocks, so l picks the first or second scale, and
        // the offsets 2, 4 and 6 move on by whole runs.
        const int s = l / 16;
        const int q0 = ((ql[l] & 15) | (((qh[l] >> 0) & 3) << 4)) - 32;
        const int q1 = ((ql[l + 32] & 15) | (((qh[l] >> 2) & 3) << 4)) - 32;
        const int q2 = ((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4)) - 32;
        const int q3 = ((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4)) - 32;
        y[128 * half + l] = d * static_cast<float>(sc[s] * q0);
        y[128 * half + l + 32] = d * static_cast<float>(sc[s + 2] * q1);
        y[128 * half + l + 64] = d * static_cast<float>(sc[s + 4] * q2);
        y[128 * half + l + 96] = d * static_cast<float>(sc[s + 6] * q3);
      }
    }
  }
}

void quantize_q6_k(const float* src, void* dst, std::int64_t n) {
  auto* blocks = static_cast<BlockQ6_K*>(dst);
  for (std::int64_t b = 0; b < n / kQkK; ++b) quantize_block(src + b * kQkK, blocks[b]);
}

}  // namespace qv::voice_native_sys
