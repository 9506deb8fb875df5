// qv/voice_native_sys/kernels/matmul_avx2_f32_panel.cpp - AVX2/FMA products of F32 rows with
// many columns, as sums of outer products.
//
// Sixteen weight rows at a time are transposed into a panel in the thread's scratch (for each
// k, the sixteen rows' values side by side). A tile of 16 rows x 6 columns then keeps its 96
// outputs in twelve registers over the whole K: for each k, the panel's two registers are
// multiplied by the six columns' k-th values and added. Every element is so one FMA chain in k
// order, whatever the tile or the split across threads.
#include <algorithm>

#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr int kRows = 16;
constexpr int kCols = 6;
// Activation columns of one chunk stay in the L2 cache while every panel passes over them.
constexpr std::size_t kChunkBytes = 192 * 1024;

// 8 x 8 transpose: rows r[0..7] of eight values become eight registers of one value of each.
QV_AVX2 inline void transpose8(__m256 r[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44);
  const __m256 u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44);
  const __m256 u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44);
  const __m256 u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44);
  const __m256 u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Rows 0 .. rows - 1 (of k values, lda bytes apart) into panel[t * 16 + r]; missing rows are zeros.
QV_AVX2 void pack_panel(std::int64_t k, const std::uint8_t* a, std::size_t lda, int rows, float* panel) {
  const auto row = [&](int r) { return reinterpret_cast<const float*>(a + static_cast<std::size_t>(r) * lda); };
  std::int64_t t = 0;
  for (; t + 8 <= k; t += 8) {
    for (int g = 0; g < kRows; g += 8) {
      __m256 r[8];
      for (int i = 0; i < 8; ++i) r[i] = g + i < rows ? _mm256_loadu_ps(row(g + i) + t) : _mm256_setzero_ps();
      transpose8(r);
      for (int i = 0; i < 8; ++i) _mm256_storeu_ps(panel + (t + i) * kRows + g, r[i]);
    }
  }
  for (; t < k; ++t) {
    for (int r = 0; r < kRows; ++r) panel[t * kRows + r] = r < rows ? row(r)[t] : 0.0f;
  }
}

template <int NR>
QV_AVX2 void panel_tile(std::int64_t k, const float* panel, int rows, const float* b, std::size_t ldb, float* c,
                        std::size_t ldc) {
  __m256 acc[NR][2];
#pragma GCC unroll 6
  for (int j = 0; j < NR; ++j) acc[j][0] = acc[j][1] = _mm256_setzero_ps();
  for (std::int64_t t = 0; t < k; ++t) {
    const __m256 lo = _mm256_loadu_ps(panel + t * kRows);
    const __m256 hi = _mm256_loadu_ps(panel + t * kRows + 8);
#pragma GCC unroll 6
    for (int j = 0; j < NR; ++j) {
      const __m256 x = _mm256_broadcast_ss(b + static_cast<std::size_t>(j) * ldb + t);
      acc[j][0] = _mm256_fmadd_ps(lo, x, acc[j][0]);
      acc[j][1] = _mm256_fmadd_ps(hi, x, acc[j][1]);
    }
  }
  if (rows == kRows) {
    for (int j = 0; j < NR; ++j) {
      _mm256_storeu_ps(c + static_cast<std::size_t>(j) * ldc, acc[j][0]);
      _mm256_storeu_ps(c + static_cast<std::size_t>(j) * ldc + 8, acc[j][1]);
    }
    return;
  }
  alignas(32) float out[kRows];
  for (int j = 0; j < NR; ++j) {
    _mm256_store_ps(out, acc[j][0]);
    _mm256_store_ps(out + 8, acc[j][1]);
    std::copy(out, out + rows, c + static_cast<std::size_t>(j) * ldc);
  }
}

QV_AVX2 void panel_cols(int nr, std::int64_t k, const float* panel, int rows, const float* b, std::size_t ldb, float* c,
                        std::size_t ldc) {
  switch (nr) {
    case 1: panel_tile<1>(k, panel, rows, b, ldb, c, ldc); return;
    case 2: panel_tile<2>(k, panel, rows, b, ldb, c, ldc); return;
    case 3: panel_tile<3>(k, panel, rows, b, ldb, c, ldc); return;
    case 4: panel_tile<4>(k, panel, rows, b, ldb, c, ldc); return;
    case 5: panel_tile<5>(k, panel, rows, b, ldb, c, ldc); return;
    default: panel_tile<6>(k, panel, rows, b, ldb, c, ldc); return;
  }
}

}  // namespace

std::size_t f32_panel_bytes(std::int64_t k) {
  return static_cast<std::size_t>(kRows) * static_cast<std::size_t>(k) * sizeof(float);
}

QV_AVX2 void float_panels(std::int64_t k, std::int64_t m, std::int64_t n, const std::uint8_t* a, std::size_t lda,
                          const float* b, std::size_t ldb, float* c, std::size_t ldc, float* panel) {
  const auto col_bytes = static_cast<std::int64_t>(std::max<std::size_t>(static_cast<std::size_t>(k) * 4, 1));
  const std::int64_t nc =
      std::max<std::int64_t>(kCols, static_cast<std::int64_t>(kChunkBytes) / col_bytes / kCols * kCols);
  for (std::int64_t j0 = 0; j0 < n; j0 += nc) {
    const std::int64_t j1 = std::min(n, j0 + nc);
    for (std::int64_t i = 0; i < m; i += kRows) {
      const auto rows = static_cast<int>(std::min<std::int64_t>(kRows, m - i));
      pack_panel(k, a + static_cast<std::size_t>(i) * lda, lda, rows, panel);
      for (std::int64_t j = j0; j < j1; j += kCols) {
        const auto nr = static_cast<int>(std::min<std::int64_t>(kCols, j1 - j));
        panel_cols(nr, k, panel, rows, b + static_cast<std::size_t>(j) * ldb, ldb,
                   c + i + static_cast<std::size_t>(j) * ldc, ldc);
      }
    }
  }
}

}  // namespace qv::voice_native_sys::avx2
