// qv/voice_native_sys/kernels/quantize_act.cpp - 8-bit activation rows and unpacked K-quant
// super-blocks, shared by both instruction sets so that they see the same integers.
#include <algorithm>
#include <cmath>

#include "kernels_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Adding and subtracting 1.5 * 2^23 rounds a float of magnitude below 2^22 to the nearest
// integer, ties to even: the same as nearbyint in the default mode, without a library call.
constexpr float kRoundMagic = 12582912.0f;

// Rounds n values to int8 with one scale: q = round(x / d), d = max|x| / 127. A NaN (also an
// infinity times a zero inverse scale) becomes 0, as the vector kernels' truncating conversion
// leaves it: converting a NaN to an integer type is undefined in C++.
float round_block(const float* x, std::int8_t* q, int n) {
  float amax = 0.0f;
  for (int i = 0; i < n; ++i) amax = std::max(amax, std::fabs(x[i]));
  const float d = amax / 127.0f;
  const float id = d > 0.0f ? 1.0f / d : 0.0f;
  for (int i = 0; i < n; ++i) {
    const float r = (std::clamp(x[i] * id, -127.0f, 127.0f) + kRoundMagic) - kRoundMagic;
    q[i] = std::isnan(r) ? std::int8_t{0} : static_cast<std::int8_t>(r);
  }
  return d;
}

}  // namespace

std::size_t act_bytes(ActForm form, std::int64_t k) {
  switch (form) {
    case ActForm::F32: return static_cast<std::size_t>(k) * sizeof(float);
    case ActForm::Q8: return static_cast<std::size_t>(k / kQk8_0) * sizeof(ActQ8);
    case ActForm::Q8K: return static_cast<std::size_t>(k / kQkK) * sizeof(ActQ8K);
  }
  return 0;
}

void quantize_act_q8(const float* x, void* dst, std::int64_t k) {
  auto* out = static_cast<ActQ8*>(dst);
  for (std::int64_t b = 0; b < k / kQk8_0; ++b) out[b].d = round_block(x + b * kQk8_0, out[b].qs, kQk8_0);
}

void quantize_act_q8k(const float* x, void* dst, std::int64_t k) {
  auto* out = static_cast<ActQ8K*>(dst);
  for (std::int64_t b = 0; b < k / kQkK; ++b) {
    ActQ8K& blk = out[b];
    blk.d = round_block(x + b * kQkK, blk.qs, kQkK);
    for (int j = 0; j < 16; ++j) {
      int s = 0;
      for (int i = 0; i < 16; ++i) s += blk.qs[16 * j + i];
      blk.bsums[j] = static_cast<std::int16_t>(s);
    }
  }
}

void unpack_q4k(const BlockQ4_K& blk, UnpackedQ4K& out) {
  out.d = fp16_to_fp32(blk.d);
  out.dmin = fp16_to_fp32(blk.dmin);
  const std::uint8_t* s = blk.scales;
  for (int j = 0; j < 8; ++j) {
    if (j < 4) {
      out.sc[j] = static_cast<std::int16_t>(s[j] & 63);
      out.m[j] = static_cast<std::int16_t>(s[j + 4] & 63);
    } else {
      out.sc[j] = static_cast<std::int16_t>((s[j + 4] & 15) | ((s[j - 4] >> 6) << 4));
      out.m[j] = static_cast<std::int16_t>((s[j + 4] >> 4) | ((s[j] >> 6) << 4));
    }
  }
  for (int c = 0; c < 4; ++c) {
    for (int l = 0; l < 32; ++l) {
      out.q[64 * c + l] = static_cast<std::uint8_t>(blk.qs[32 * c + l] & 15);
      out.q[64 * c + 32 + l] = static_cast<std::uint8_t>(blk.qs[32 * c + l] >> 4);
    }
  }
}

void unpack_q6k(const BlockQ6_K& blk, UnpackedQ6K& out) {
  out.d = fp16_to_fp32(blk.d);
  for (int j = 0; j < 16; ++j) out.sc[j] = blk.scales[j];
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      out.scv[j][i] = out.sc[2 * j];
      out.scv[j][8 + i] = out.sc[2 * j + 1];
    }
  }
  for (int h = 0; h < 2; ++h) {
    const std::uint8_t* ql = blk.ql + 64 * h;
    const std::uint8_t* qh = blk.qh + 32 * h;
    std::uint8_t* q = out.q + 128 * h;
    for (int l = 0; l < 32; ++l) {
      q[l] = static_cast<std::uint8_t>((ql[l] & 15) | ((qh[l] & 3) << 4));
      q[l + 32] = static_cast<std::uint8_t>((ql[l + 32] & 15) | (((qh[l] >> 2) & 3) << 4));
      q[l + 64] = static_cast<std::uint8_t>((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4));
      q[l + 96] = static_cast<std::uint8_t>((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4));
    }
  }
}

}  // namespace qv::voice_native_sys
