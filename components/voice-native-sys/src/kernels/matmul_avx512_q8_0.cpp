// qv/voice_native_sys/kernels/matmul_avx512_q8_0.cpp - the several-column product against Q8_0
// weights with 8-bit activations on processors with AVX-512BW, used by the AVX-512 table there.
//
// Sixteen weight rows at a time are first laid out as a panel in the thread's scratch: for
// every block and every run of four values, one 64-byte register holds those four values of
// all sixteen rows (their magnitudes, with the signs as a 64-bit mask beside it), and the
// sixteen row scales of every block follow as floats. Each activation column then meets the
// panel four values at a time: the four are broadcast to every row, given the signs of the
// weights, and multiplied and added into sixteen exact integer block sums, one per row. After a
// block, each row's sum is converted to float and added with the two scales into that row's
// accumulator, so every element is the sum, in block order, of its exact block dot products
// times their scales. That order depends only on K, so any tile and any split across threads
// give the same bits.
#include <algorithm>
#include <cstddef>

// GCC 12 reports the placeholders that its own AVX-512 intrinsics use for unused lanes.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "avx2_impl.hpp"

#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx2,fma,f16c")))

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr int kPanelRows = 16;
constexpr int kGroups = kQk8_0 / 4;  // runs of four values in a block
constexpr int kTileCols = 8;

// Byte offsets inside a panel of nb blocks.
struct PanelLayout {
  std::size_t masks;
  std::size_t scales;
  std::size_t bytes;
};

constexpr PanelLayout panel_layout(std::int64_t nb) {
  const auto blocks = static_cast<std::size_t>(nb);
  const std::size_t values = blocks * kGroups * 64;
  const std::size_t masks = blocks * kGroups * sizeof(std::uint64_t);
  return {values, values + masks, values + masks + blocks * kPanelRows * sizeof(float)};
}

// The 32 values of block b of one row; zeros for a row past the last.
QV_AVX512 inline __m256i row_values(const std::uint8_t* a, std::size_t lda, int rows, int row, std::int64_t b) {
  if (row >= rows) return _mm256_setzero_si256();
  const auto* block = reinterpret_cast<const BlockQ8_0*>(a + static_cast<std::size_t>(row) * lda) + b;
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block->qs));
}

// Block b of rows r and r + 8 side by side.
QV_AVX512 inline __m512i row_pair(const std::uint8_t* a, std::size_t lda, int rows, int r, std::int64_t b) {
  const __m256i low = row_values(a, lda, rows, r, b);
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), row_values(a, lda, rows, r + 8, b), 1);
}

// Rows 0 .. rows - 1 of the weights into the panel; missing rows are zeros. Each block is an
// 8 x 8 transpose of four-value runs in both 32-byte halves at once (rows 0-7 low, 8-15 high).
QV_AVX512 void pack_panel(const std::uint8_t* a, std::size_t lda, int rows, std::int64_t nb, std::uint8_t* panel) {
  const PanelLayout layout = panel_layout(nb);
  auto* masks = reinterpret_cast<std::uint64_t*>(panel + layout.masks);
  auto* scales = reinterpret_cast<float*>(panel + layout.scales);
  const __mmask16 present = static_cast<__mmask16>((1u << rows) - 1u);
  const __m512i offsets = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                             _mm512_set1_epi32(static_cast<int>(lda)));
  const __m512i low_lanes = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i high_lanes = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  for (std::int64_t b = 0; b < nb; ++b) {
    const std::uint8_t* first = a + static_cast<std::size_t>(b) * sizeof(BlockQ8_0);
    const __m512i halves = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), present, offsets, first, 1);
    _mm512_storeu_ps(scales + b * kPanelRows, _mm512_cvtph_ps(_mm512_cvtepi32_epi16(halves)));
    __m512i t[8];
    for (int p = 0; p < 8; p += 2) {
      const __m512i r0 = row_pair(a, lda, rows, p, b);
      const __m512i r1 = row_pair(a, lda, rows, p + 1, b);
      t[p] = _mm512_unpacklo_epi32(r0, r1);
      t[p + 1] = _mm512_unpackhi_epi32(r0, r1);
    }
    __m512i u[8];
    for (int q = 0; q < 8; q += 4) {
      u[q] = _mm512_unpacklo_epi64(t[q], t[q + 2]);
      u[q + 1] = _mm512_unpackhi_epi64(t[q], t[q + 2]);
      u[q + 2] = _mm512_unpacklo_epi64(t[q + 1], t[q + 3]);
      u[q + 3] = _mm512_unpackhi_epi64(t[q + 1], t[q + 3]);
    }
    const std::size_t at = static_cast<std::size_t>(b) * kGroups;
    for (int g = 0; g < 4; ++g) {
      const __m512i lo = _mm512_permutex2var_epi64(u[g], low_lanes, u[g + 4]);
      const __m512i hi = _mm512_permutex2var_epi64(u[g], high_lanes, u[g + 4]);
      _mm512_storeu_si512(panel + (at + static_cast<std::size_t>(g)) * 64, _mm512_abs_epi8(lo));
      _mm512_storeu_si512(panel + (at + static_cast<std::size_t>(g) + 4) * 64, _mm512_abs_epi8(hi));
      masks[at + static_cast<std::size_t>(g)] = _mm512_movepi8_mask(lo);
      masks[at + static_cast<std::size_t>(g) + 4] = _mm512_movepi8_mask(hi);
    }
  }
}

// The panel against NR activation columns: out[r + j * ldc] for the panel's rows r < rows.
template <int NR>
QV_AVX512 void panel_tile(std::int64_t nb, const std::uint8_t* panel, int rows, const std::uint8_t* b, std::size_t ldb,
                          float* c, std::size_t ldc) {
  const PanelLayout layout = panel_layout(nb);
  const auto* masks = reinterpret_cast<const std::uint64_t*>(panel + layout.masks);
  const auto* scales = reinterpret_cast<const float*>(panel + layout.scales);
  const ActQ8* x[NR];
  for (int j = 0; j < NR; ++j) x[j] = reinterpret_cast<const ActQ8*>(b + static_cast<std::size_t>(j) * ldb);
  __m512 acc[NR];
#pragma GCC unroll 8
  for (int j = 0; j < NR; ++j) acc[j] = _mm512_setzero_ps();
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i zero = _mm512_setzero_si512();
  for (std::int64_t blk = 0; blk < nb; ++blk) {
    __m512i sum[NR];
#pragma GCC unroll 8
    for (int j = 0; j < NR; ++j) sum[j] = _mm512_setzero_si512();
    const std::uint8_t* values = panel + static_cast<std::size_t>(blk) * kGroups * 64;
    const std::uint64_t* signs = masks + blk * kGroups;
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      const __m512i w = _mm512_loadu_si512(values + 64 * g);
      const __mmask64 negative = signs[g];
#pragma GCC unroll 8
      for (int j = 0; j < NR; ++j) {
        std::int32_t four;
        __builtin_memcpy(&four, x[j][blk].qs + 4 * g, sizeof four);
        const __m512i xb = _mm512_set1_epi32(four);
        const __m512i xs = _mm512_mask_sub_epi8(xb, negative, zero, xb);
        sum[j] = _mm512_add_epi32(sum[j], _mm512_madd_epi16(_mm512_maddubs_epi16(w, xs), ones));
      }
    }
    const __m512 wd = _mm512_loadu_ps(scales + blk * kPanelRows);
#pragma GCC unroll 8
    for (int j = 0; j < NR; ++j) {
      acc[j] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sum[j]), _mm512_mul_ps(wd, _mm512_set1_ps(x[j][blk].d)), acc[j]);
    }
  }
  const __mmask16 present = static_cast<__mmask16>((1u << rows) - 1u);
  for (int j = 0; j < NR; ++j) _mm512_mask_storeu_ps(c + static_cast<std::size_t>(j) * ldc, present, acc[j]);
}

QV_AVX512 void panel_cols(int nr, std::int64_t nb, const std::uint8_t* panel, int rows, const std::uint8_t* b,
                          std::size_t ldb, float* c, std::size_t ldc) {
  switch (nr) {
    case 1: panel_tile<1>(nb, panel, rows, b, ldb, c, ldc); return;
    case 2: panel_tile<2>(nb, panel, rows, b, ldb, c, ldc); return;
    case 3: panel_tile<3>(nb, panel, rows, b, ldb, c, ldc); return;
    case 4: panel_tile<4>(nb, panel, rows, b, ldb, c, ldc); return;
    case 5: panel_tile<5>(nb, panel, rows, b, ldb, c, ldc); return;
    case 6: panel_tile<6>(nb, panel, rows, b, ldb, c, ldc); return;
    case 7: panel_tile<7>(nb, panel, rows, b, ldb, c, ldc); return;
    default: panel_tile<8>(nb, panel, rows, b, ldb, c, ldc); return;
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

std::size_t q8_0_panel_scratch(std::int64_t, std::int64_t k) { return panel_layout(k / kQk8_0).bytes; }

QV_AVX512 void matmul_q8_0_avx512(const MatmulArgs& g) {
  if (g.single_column) {
    matmul_q8_0(g);
    return;
  }
  const std::int64_t nb = g.k / kQk8_0;
  const std::size_t ldc = g.ldc / 4;
  for (std::int64_t i = 0; i < g.m; i += kPanelRows) {
    const auto rows = static_cast<int>(std::min<std::int64_t>(kPanelRows, g.m - i));
    pack_panel(g.a + static_cast<std::size_t>(i) * g.lda, g.lda, rows, nb, g.scratch);
    for (std::int64_t j = 0; j < g.n; j += kTileCols) {
      const auto nr = static_cast<int>(std::min<std::int64_t>(kTileCols, g.n - j));
      panel_cols(nr, nb, g.scratch, rows, g.b + static_cast<std::size_t>(j) * g.ldb, g.ldb,
                 g.c + i + static_cast<std::size_t>(j) * ldc, ldc);
    }
  }
}

}  // namespace qv::voice_native_sys::avx2
