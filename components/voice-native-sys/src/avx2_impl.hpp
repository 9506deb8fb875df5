// qv/voice_native_sys/avx2_impl.hpp - helpers of the AVX2/FMA/F16C kernels.
//
// Functions carry the target attribute instead of raising the build's baseline, so the same
// binary runs on processors without AVX2 (the scalar table is chosen there at run time).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernels_impl.hpp"

#define QV_AVX2 __attribute__((target("avx2,fma,f16c")))

namespace qv::voice_native_sys::avx2 {

// Quantized weight rows are streamed from memory with much work per byte; asking for the data
// this far ahead keeps enough requests in flight to approach the memory bandwidth (the float
// kernels do less work per byte and the hardware prefetcher alone serves them better).
inline constexpr std::size_t kPrefetchBytes = 4096;

// The one horizontal sum every AVX2 kernel uses, so that equal lanes give equal results.
QV_AVX2 inline float hsum8(__m256 v) {
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_movehdup_ps(s));
  return _mm_cvtss_f32(s);
}

QV_AVX2 inline float half_to_float(std::uint16_t h) { return _cvtsh_ss(h); }

// Kernels of the AVX2 table (kernels/matmul_avx2_*.cpp).
void matmul_f32(const MatmulArgs& g);
void matmul_f16(const MatmulArgs& g);
void matmul_bf16(const MatmulArgs& g);
void matmul_q8_0(const MatmulArgs& g);
void matmul_q4_k(const MatmulArgs& g);
void matmul_q6_k(const MatmulArgs& g);
std::size_t float_scratch(std::int64_t rows, std::int64_t k);
std::size_t half_scratch(std::int64_t rows, std::int64_t k);
std::size_t q4k_scratch(std::int64_t rows, std::int64_t k);
std::size_t q6k_scratch(std::int64_t rows, std::int64_t k);
void f16_to_f32(const std::uint16_t* src, float* dst, std::int64_t n);
void f32_to_f16(const float* src, std::uint16_t* dst, std::int64_t n);
void gelu_row(const float* x, float* out, std::int64_t n);
void elu_row(const float* x, float* out, std::int64_t n);
void quantize_act_q8(const float* x, void* dst, std::int64_t k);
void quantize_act_q8k(const float* x, void* dst, std::int64_t k);
void add_scaled_rows(float* out, const std::uint8_t* w, std::size_t w_stride, const std::uint8_t* x,
                     std::size_t x_stride, std::int64_t count, std::int64_t m);

// F32 rows against many columns as sums of outer products (kernels/matmul_avx2_f32_panel.cpp),
// with a panel of f32_panel_bytes(k) in the thread's scratch.
std::size_t f32_panel_bytes(std::int64_t k);
void float_panels(std::int64_t k, std::int64_t m, std::int64_t n, const std::uint8_t* a, std::size_t lda,
                  const float* b, std::size_t ldb, float* c, std::size_t ldc, float* panel);

// The several-column Q8_0 product on 64-byte registers (kernels/matmul_avx512_q8_0.cpp), in the
// AVX-512 table where the processor has AVX-512BW (one column goes to matmul_q8_0); its weight
// panel is the thread's scratch. matmul_q8_0 itself needs none.
[[nodiscard]] bool has_avx512_q8();
std::size_t q8_0_scratch(std::int64_t rows, std::int64_t k);
std::size_t q8_0_panel_scratch(std::int64_t rows, std::int64_t k);
void matmul_q8_0_avx512(const MatmulArgs& g);

// True when the AVX2 set takes a several-column float product through the outer-product panels.
[[nodiscard]] bool float_panels_for(const MatmulArgs& g);

// The several-column product against F16 weights on 64-byte registers
// (kernels/matmul_avx512_f16.cpp), in the AVX-512 table (which needs AVX-512F and DQ); one
// column and panel shapes go to matmul_f16. Same scratch as matmul_f16.
void matmul_f16_avx512(const MatmulArgs& g);

// Products against Q4_K matrices in the packed layout: on 32-byte registers
// (kernels/matmul_avx2_q4_k_x16.cpp), and on 64-byte registers with the VNNI dot products
// (kernels/matmul_avx512_q4_k.cpp) where the processor has them. Both run over the groups of
// sixteen rows through matmul_packed_groups, which hands `group` up to tile_cols columns of one
// group at a time (`stream` on its first tile) and the rows past the last group to matmul_q4_k
// with the same scratch.
using PackedGroupFn = void (*)(int nr, std::int64_t nb, const PackedQ4Kx16* w, const std::uint8_t* b,
                               std::size_t ldb, float* c, std::size_t ldc, bool stream);
void matmul_packed_groups(const MatmulArgs& g, int tile_cols, PackedGroupFn group);
void matmul_q4_k_x16(const MatmulArgs& g);
[[nodiscard]] bool has_avx512_vnni();
void matmul_q4_k_x16_avx512(const MatmulArgs& g);

}  // namespace qv::voice_native_sys::avx2
