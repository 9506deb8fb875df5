// qv/voice_native_sys/kernels/matmul_avx512_f16.cpp - the several-column product against F16
// weights on 64-byte registers, which the AVX-512 table uses.
//
// The block's rows are widened to F32 in the thread's scratch (exactly, once), each tile of 4 rows
// just before the first columns pass over it, so the first pass reads them from the L1 cache, not
// the L2 (with 16 columns only four passes share each widening). Tiles of up to 4 rows x 4 columns
// share the loads: each output element is one 16-lane FMA accumulator over K in steps of 16,
// summed across its lanes, then the K % 16 tail added in order. Products with one column, and
// those the AVX2 set takes through its outer-product panels, stay with the AVX2 kernels; the
// choice depends only on the product's shape, so any tile and split give the same bits.
#include <algorithm>
#include <cmath>

// GCC 12 reports the placeholders that its own AVX-512 intrinsics use for unused lanes.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "avx2_impl.hpp"

#define QV_AVX512F __attribute__((target("avx512f,avx512dq,avx2,fma,f16c")))

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr int kTileRows = 4;
constexpr int kTileCols = 4;
// Activation columns of one chunk stay in the L2 cache while every row tile passes over them.
constexpr std::size_t kChunkBytes = 192 * 1024;

template <int MR, int NR>
QV_AVX512F void tile(std::int64_t k, const float* a, std::size_t lda, const float* b, std::size_t ldb, float* c,
                     std::size_t ldc) {
  __m512 acc[MR][NR];
#pragma GCC unroll 4
  for (int i = 0; i < MR; ++i) {
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) acc[i][j] = _mm512_setzero_ps();
  }
  std::int64_t t = 0;
  for (; t + 16 <= k; t += 16) {
    __m512 bv[NR];
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) bv[j] = _mm512_loadu_ps(b + static_cast<std::size_t>(j) * ldb + t);
#pragma GCC unroll 4
    for (int i = 0; i < MR; ++i) {
      const __m512 av = _mm512_loadu_ps(a + static_cast<std::size_t>(i) * lda + t);
#pragma GCC unroll 4
      for (int j = 0; j < NR; ++j) acc[i][j] = _mm512_fmadd_ps(av, bv[j], acc[i][j]);
    }
  }
  for (int i = 0; i < MR; ++i) {
    for (int j = 0; j < NR; ++j) {
      float s = _mm512_reduce_add_ps(acc[i][j]);
      for (std::int64_t r = t; r < k; ++r) {
        s = std::fma(a[static_cast<std::size_t>(i) * lda + r], b[static_cast<std::size_t>(j) * ldb + r], s);
      }
      c[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ldc] = s;
    }
  }
}

template <int MR>
QV_AVX512F void tile_cols(int nr, std::int64_t k, const float* a, std::size_t lda, const float* b, std::size_t ldb,
                          float* c, std::size_t ldc) {
  switch (nr) {
    case 1: tile<MR, 1>(k, a, lda, b, ldb, c, ldc); return;
    case 2: tile<MR, 2>(k, a, lda, b, ldb, c, ldc); return;
    case 3: tile<MR, 3>(k, a, lda, b, ldb, c, ldc); return;
    default: tile<MR, 4>(k, a, lda, b, ldb, c, ldc); return;
  }
}

// Widens rows [first, first + count) to F32 rows of k floats at `dst`.
QV_AVX512F void widen_rows(const MatmulArgs& g, std::int64_t first, int count, float* dst) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t* row = g.a + static_cast<std::size_t>(first + i) * g.lda;
    float* out = dst + static_cast<std::size_t>(i) * static_cast<std::size_t>(g.k);
    std::int64_t t = 0;
    for (; t + 16 <= g.k; t += 16) {
      _mm512_storeu_ps(out + t, _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * t))));
    }
    for (; t < g.k; ++t) {
      std::uint16_t h = 0;
      __builtin_memcpy(&h, row + 2 * t, sizeof h);
      out[t] = half_to_float(h);
    }
  }
}

}  // namespace

QV_AVX512F void matmul_f16_avx512(const MatmulArgs& g) {
  if (g.single_column || float_panels_for(g)) {
    matmul_f16(g);
    return;
  }
  auto* a = reinterpret_cast<float*>(g.scratch);
  const auto lda = static_cast<std::size_t>(g.k);
  const auto* b = reinterpret_cast<const float*>(g.b);
  const std::size_t ldb = g.ldb / 4;
  const std::size_t ldc = g.ldc / 4;
  const auto col_bytes = static_cast<std::int64_t>(std::max<std::size_t>(static_cast<std::size_t>(g.k) * 4, 1));
  const std::int64_t nc =
      std::max<std::int64_t>(kTileCols, static_cast<std::int64_t>(kChunkBytes) / col_bytes / kTileCols * kTileCols);
  for (std::int64_t j0 = 0; j0 < g.n; j0 += nc) {
    const std::int64_t j1 = std::min(g.n, j0 + nc);
    for (std::int64_t i = 0; i < g.m; i += kTileRows) {
      const auto mr = static_cast<int>(std::min<std::int64_t>(kTileRows, g.m - i));
      const float* ai = a + static_cast<std::size_t>(i) * lda;
      if (j0 == 0) widen_rows(g, i, mr, a + static_cast<std::size_t>(i) * lda);
      for (std::int64_t j = j0; j < j1; j += kTileCols) {
        const auto nr = static_cast<int>(std::min<std::int64_t>(kTileCols, j1 - j));
        const float* bj = b + static_cast<std::size_t>(j) * ldb;
        float* cij = g.c + i + static_cast<std::size_t>(j) * ldc;
        switch (mr) {
          case 1: tile_cols<1>(nr, g.k, ai, lda, bj, ldb, cij, ldc); break;
          case 2: tile_cols<2>(nr, g.k, ai, lda, bj, ldb, cij, ldc); break;
          case 3: tile_cols<3>(nr, g.k, ai, lda, bj, ldb, cij, ldc); break;
          default: tile_cols<4>(nr, g.k, ai, lda, bj, ldb, cij, ldc); break;
        }
      }
    }
  }
}

}  // namespace qv::voice_native_sys::avx2
