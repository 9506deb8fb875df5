// qv/voice_native_sys/kernels/matmul_avx2_q8_0.cpp - AVX2 matrix products against Q8_0 weights
// with 8-bit activations.
//
// Block dot products are exact integers; each block's eight integer lanes are converted to float
// and added into the element's 8-lane accumulator with the two scales, in block order. Several
// columns: tiles of 4 rows x 2 columns, identical per element to single-row tiles (the AVX-512
// table takes them to the weight panels of matmul_avx512_q8_0.cpp instead). One column: each row
// streamed in turn, blocks dealt round-robin to four accumulators.
#include <algorithm>

#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

// Bytes of activation columns that are run over all rows before the next columns are taken, so
// that the same activations are reused across rows while still cached.
constexpr std::size_t kChunkBytes = 192 * 1024;

// Computes MR rows by NR columns, with one accumulator per element, so the tile shape does not
// affect a result. lda and ldb count bytes, while ldc counts floats.
template <int MR, int NR>
QV_AVX2 inline void tile_q8(std::int64_t nb, const std::uint8_t* a, std::size_t lda, const std::uint8_t* b,
                            std::size_t ldb, float* c, std::size_t ldc) {
  __m256 acc[MR][NR];
#pragma GCC unroll 4
  for (int i = 0; i < MR; ++i) {
#pragma GCC unroll 2
    for (int j = 0; j < NR; ++j) acc[i][j] = _mm256_setzero_ps();
  }
  const __m256i ones = _mm256_set1_epi16(1);
  for (std::int64_t blk = 0; blk < nb; ++blk) {
    __m256i bq[NR];
    float bd[NR];
#pragma GCC unroll 2
    for (int j = 0; j < NR; ++j) {
      const ActQ8& x = reinterpret_cast<const ActQ8*>(b + static_cast<std::size_t>(j) * ldb)[blk];
      bq[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs));
      bd[j] = x.d;
    }
#pragma GCC unroll 4
    for (int i = 0; i < MR; ++i) {
      const BlockQ8_0& w = reinterpret_cast<const BlockQ8_0*>(a + static_cast<std::size_t>(i) * lda)[blk];
      const __m256i aq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.qs));
      // maddubs needs an unsigned first operand, so the weight's sign moves to the activation: -3
      // * 5 is computed as 3 * -5. A weight of -128 works, as its bits read as 128 unsigned, but
      // activations must stay within -127..127, since negating -128 wraps. Pair sums then reach at
      // most 2 * 128 * 127 = 32512, short of saturation.
      const __m256i ax = _mm256_sign_epi8(aq, aq);
      const float wd = half_to_float(w.d);
#pragma GCC unroll 2
      for (int j = 0; j < NR; ++j) {
        const __m256i sy = _mm256_sign_epi8(bq[j], aq);
        const __m256i dot = _mm256_madd_epi16(_mm256_maddubs_epi16(ax, sy), ones);
        acc[i][j] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(dot), _mm256_set1_ps(wd * bd[j]), acc[i][j]);
      }
    }
  }
  for (int i = 0; i < MR; ++i) {
    for (int j = 0; j < NR; ++j) c[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ldc] = hsum8(acc[i][j]);
  }
}

// One block of one row, with the same sign transfer and limits as in tile_q8.
QV_AVX2 inline __m256 q8_block(__m256 acc, const BlockQ8_0& w, const ActQ8& x) {
  const __m256i aq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.qs));
  const __m256i sy = _mm256_sign_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs)), aq);
  const __m256i dot = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_sign_epi8(aq, aq), sy), _mm256_set1_epi16(1));
  return _mm256_fmadd_ps(_mm256_cvtepi32_ps(dot), _mm256_set1_ps(half_to_float(w.d) * x.d), acc);
}

// One column: each row in turn, blocks dealt round-robin to four accumulators.
QV_AVX2 void stream_q8(std::int64_t nb, std::int64_t m, const std::uint8_t* a, std::size_t lda, const ActQ8* x,
                       float* c) {
  for (std::int64_t i = 0; i < m; ++i) {
    const auto* w = reinterpret_cast<const BlockQ8_0*>(a + static_cast<std::size_t>(i) * lda);
    // Four separate sums let the multiply-adds overlap instead of each waiting for the one before.
    // The additions are grouped differently from tile_q8, so the last bits can differ from those
    // of a tile.
    __m256 s0 = _mm256_setzero_ps();
    __m256 s1 = _mm256_setzero_ps();
    __m256 s2 = _mm256_setzero_ps();
    __m256 s3 = _mm256_setzero_ps();
    std::int64_t b = 0;
    for (; b + 4 <= nb; b += 4) {
      _mm_prefetch(reinterpret_cast<const char*>(w + b) + kPrefetchBytes, _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(w + b) + kPrefetchBytes + 64, _MM_HINT_T0);
      s0 = q8_block(s0, w[b], x[b]);
      s1 = q8_block(s1, w[b + 1], x[b + 1]);
      s2 = q8_block(s2, w[b + 2], x[b + 2]);
      s3 = q8_block(s3, w[b + 3], x[b + 3]);
    }
    // Left-over blocks all go to s0: with nb = 10, blocks 8 and 9 follow two rounds of four.
    for (; b < nb; ++b) s0 = q8_block(s0, w[b], x[b]);
    c[i] = hsum8(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
  }
}

}  // namespace

QV_AVX2 void matmul_q8_0(const MatmulArgs& g) {
  const std::int64_t nb = g.k / kQk8_0;
  // From bytes to floats, as tile_q8 expects.
  const std::size_t ldc = g.ldc / 4;
  if (g.single_column) {
    stream_q8(nb, g.m, g.a, g.lda, reinterpret_cast<const ActQ8*>(g.b), g.c);
    return;
  }
  // The lower bound of 1 keeps the division below valid when a column has no bytes.
  const auto col_bytes = static_cast<std::int64_t>(std::max<std::size_t>(act_bytes(ActForm::Q8, g.k), 1));
  // Rounded down to an even count, and at least 2, so that chunks do not split a column pair. For
  // columns of 5000 bytes, 196608 / 5000 = 39 becomes 38.
  const std::int64_t nc = std::max<std::int64_t>(2, static_cast<std::int64_t>(kChunkBytes) / col_bytes / 2 * 2);
  for (std::int64_t j0 = 0; j0 < g.n; j0 += nc) {
    const std::int64_t j1 = std::min(g.n, j0 + nc);
    for (std::int64_t i = 0; i < g.m; i += 4) {
      const std::int64_t mr = std::min<std::int64_t>(4, g.m - i);
      const std::uint8_t* ai = g.a + static_cast<std::size_t>(i) * g.lda;
      for (std::int64_t j = j0; j < j1; j += 2) {
        const std::uint8_t* bj = g.b + static_cast<std::size_t>(j) * g.ldb;
        float* cij = g.c + i + static_cast<std::size_t>(j) * ldc;
        // False only for the last column when n is odd.
        const bool pair = j + 1 < j1;
        if (mr == 4 && pair) {
          tile_q8<4, 2>(nb, ai, g.lda, bj, g.ldb, cij, ldc);
        } else {
          // Short row groups and a lone last column go row by row through the smaller tiles, which
          // give the same value per element.
          for (std::int64_t r = 0; r < mr; ++r) {
            const std::uint8_t* ar = ai + static_cast<std::size_t>(r) * g.lda;
            if (pair) {
              tile_q8<1, 2>(nb, ar, g.lda, bj, g.ldb, cij + r, ldc);
            } else {
              tile_q8<1, 1>(nb, ar, g.lda, bj, g.ldb, cij + r, ldc);
            }
          }
        }
      }
    }
  }
}

// Weights are read straight from their stored blocks, so no working memory is needed.
std::size_t q8_0_scratch(std::int64_t, std::int64_t) { return 0; }

}  // namespace qv::voice_native_sys::avx2
