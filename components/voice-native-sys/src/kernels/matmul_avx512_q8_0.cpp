// qv/voice_native_sys/kernels/matmul_avx512_q8_0.cpp - the several-column product against Q8_0
// weights with 8-bit activations on processors with AVX-512BW, used by the AVX2 table there.
//
// Two blocks go through one 64-byte register: their dot products are exact integers, each
// block's eight integer lanes are converted to float and added, with the two scales, into its
// half of the element's 16-lane accumulator (even blocks low, odd blocks high, an odd last block
// low); the halves are then added and summed by hsum8. That order depends only on K, so tiles of
// any size, and so any split across threads, give the same bits.
#include <algorithm>

// GCC 12 reports the placeholders that its own AVX-512 intrinsics use for unused lanes.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "avx2_impl.hpp"

#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx2,fma,f16c")))

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr std::size_t kChunkBytes = 192 * 1024;
constexpr int kTileRows = 4;
constexpr int kTileCols = 4;

// The 32 values of blocks `first` and `first + 1` side by side.
template <class Block>
QV_AVX512 inline __m512i pair_of(const Block* blocks, std::int64_t first) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[first].qs));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[first + 1].qs));
  return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

QV_AVX512 inline __m512 halves(float lo, float hi) {
  return _mm512_insertf32x8(_mm512_set1_ps(lo), _mm256_set1_ps(hi), 1);
}

template <int MR, int NR>
QV_AVX512 void tile_q8(std::int64_t nb, const std::uint8_t* a, std::size_t lda, const std::uint8_t* b, std::size_t ldb,
                       float* c, std::size_t ldc) {
  const BlockQ8_0* w[MR];
  const ActQ8* x[NR];
  for (int i = 0; i < MR; ++i) w[i] = reinterpret_cast<const BlockQ8_0*>(a + static_cast<std::size_t>(i) * lda);
  for (int j = 0; j < NR; ++j) x[j] = reinterpret_cast<const ActQ8*>(b + static_cast<std::size_t>(j) * ldb);
  __m512 acc[MR][NR];
#pragma GCC unroll 4
  for (int i = 0; i < MR; ++i) {
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) acc[i][j] = _mm512_setzero_ps();
  }
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i zero = _mm512_setzero_si512();
  std::int64_t blk = 0;
  for (; blk + 2 <= nb; blk += 2) {
    __m512i xq[NR];
    __m512 xd[NR];
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      xq[j] = pair_of(x[j], blk);
      xd[j] = halves(x[j][blk].d, x[j][blk + 1].d);
    }
#pragma GCC unroll 4
    for (int i = 0; i < MR; ++i) {
      const __m512i wq = pair_of(w[i], blk);
      const __m512i wabs = _mm512_abs_epi8(wq);
      const __mmask64 negative = _mm512_movepi8_mask(wq);
      const __m512 wd = halves(half_to_float(w[i][blk].d), half_to_float(w[i][blk + 1].d));
#pragma GCC unroll 4
      for (int j = 0; j < NR; ++j) {
        const __m512i xs = _mm512_mask_sub_epi8(xq[j], negative, zero, xq[j]);
        const __m512i dot = _mm512_madd_epi16(_mm512_maddubs_epi16(wabs, xs), ones);
        acc[i][j] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(dot), _mm512_mul_ps(wd, xd[j]), acc[i][j]);
      }
    }
  }
  if (blk < nb) {
    // The odd last block in the low half; the high half adds products of zeros.
    __m512i xq[NR];
    __m512 xd[NR];
    for (int j = 0; j < NR; ++j) {
      xq[j] = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[j][blk].qs)));
      xq[j] = _mm512_inserti64x4(xq[j], _mm256_setzero_si256(), 1);
      xd[j] = halves(x[j][blk].d, 0.0f);
    }
    for (int i = 0; i < MR; ++i) {
      __m512i wq = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w[i][blk].qs)));
      wq = _mm512_inserti64x4(wq, _mm256_setzero_si256(), 1);
      const __m512i wabs = _mm512_abs_epi8(wq);
      const __mmask64 negative = _mm512_movepi8_mask(wq);
      const __m512 wd = halves(half_to_float(w[i][blk].d), 0.0f);
      for (int j = 0; j < NR; ++j) {
        const __m512i xs = _mm512_mask_sub_epi8(xq[j], negative, zero, xq[j]);
        const __m512i dot = _mm512_madd_epi16(_mm512_maddubs_epi16(wabs, xs), ones);
        acc[i][j] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(dot), _mm512_mul_ps(wd, xd[j]), acc[i][j]);
      }
    }
  }
  for (int i = 0; i < MR; ++i) {
    for (int j = 0; j < NR; ++j) {
      const __m256 lo = _mm512_castps512_ps256(acc[i][j]);
      const __m256 hi = _mm512_extractf32x8_ps(acc[i][j], 1);
      c[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ldc] = hsum8(_mm256_add_ps(lo, hi));
    }
  }
}

template <int MR>
QV_AVX512 void tile_cols(int nr, std::int64_t nb, const std::uint8_t* a, std::size_t lda, const std::uint8_t* b,
                         std::size_t ldb, float* c, std::size_t ldc) {
  switch (nr) {
    case 1: tile_q8<MR, 1>(nb, a, lda, b, ldb, c, ldc); return;
    case 2: tile_q8<MR, 2>(nb, a, lda, b, ldb, c, ldc); return;
    case 3: tile_q8<MR, 3>(nb, a, lda, b, ldb, c, ldc); return;
    default: tile_q8<MR, 4>(nb, a, lda, b, ldb, c, ldc); return;
  }
}

}  // namespace

bool has_avx512_q8() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
  }();
  return supported;
}

QV_AVX512 void matmul_q8_0_columns_avx512(const MatmulArgs& g) {
  const std::int64_t nb = g.k / kQk8_0;
  const std::size_t ldc = g.ldc / 4;
  const auto col_bytes = static_cast<std::int64_t>(std::max<std::size_t>(act_bytes(ActForm::Q8, g.k), 1));
  const std::int64_t nc = std::max<std::int64_t>(kTileCols, static_cast<std::int64_t>(kChunkBytes) / col_bytes / kTileCols * kTileCols);
  for (std::int64_t j0 = 0; j0 < g.n; j0 += nc) {
    const std::int64_t j1 = std::min(g.n, j0 + nc);
    for (std::int64_t i = 0; i < g.m; i += kTileRows) {
      const auto mr = static_cast<int>(std::min<std::int64_t>(kTileRows, g.m - i));
      const std::uint8_t* ai = g.a + static_cast<std::size_t>(i) * g.lda;
      for (std::int64_t j = j0; j < j1; j += kTileCols) {
        const auto nr = static_cast<int>(std::min<std::int64_t>(kTileCols, j1 - j));
        const std::uint8_t* bj = g.b + static_cast<std::size_t>(j) * g.ldb;
        float* cij = g.c + i + static_cast<std::size_t>(j) * ldc;
        switch (mr) {
          case 1: tile_cols<1>(nr, nb, ai, g.lda, bj, g.ldb, cij, ldc); break;
          case 2: tile_cols<2>(nr, nb, ai, g.lda, bj, g.ldb, cij, ldc); break;
          case 3: tile_cols<3>(nr, nb, ai, g.lda, bj, g.ldb, cij, ldc); break;
          default: tile_cols<4>(nr, nb, ai, g.lda, bj, g.ldb, cij, ldc); break;
        }
      }
    }
  }
}

}  // namespace qv::voice_native_sys::avx2
