// qv/voice_native_sys/kernels/matmul_avx2_float.cpp - AVX2/FMA matrix products against F32,
// F16 and BF16 weights, and the F16 row conversions.
//
// With several columns each output element is one 8-lane FMA accumulator over K (steps of 8),
// summed by hsum8, then the K % 8 tail added in order; tiles of up to 4 rows x 3 columns share
// the loads, and packing F16/BF16 rows to F32 first changes nothing since those conversions are
// exact. A product with a single column streams each row in turn through four accumulators
// (the memory then sees one sequential stream, which the hardware prefetcher follows best).
// Products of at least 16 rows and 16 columns with K up to 256 take F32 rows (and F16/BF16 rows
// once converted) through the outer-product panels of matmul_avx2_f32_panel.cpp instead, one FMA
// chain per element in k order. Sums of scaled rows keep 32 outputs in registers over the rows, one FMA per term.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "avx2_impl.hpp"
#include "kernels_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

// Activation columns of one chunk stay in the L2 cache while every row tile passes over them.
constexpr std::size_t kChunkBytes = 192 * 1024;
// From this many columns on, F16/BF16 rows are converted once instead of in every tile.
constexpr std::int64_t kPackColumns = 4;
// Products of at least 16 rows and 16 columns over a short K (where one horizontal sum per
// element costs as much as its multiplications) go through matmul_avx2_f32_panel.cpp.
constexpr std::int64_t kPanelColumns = 16;
constexpr std::int64_t kPanelRows = 16;
constexpr std::int64_t kPanelMaxK = 256;

}  // namespace

bool float_panels_for(const MatmulArgs& g) {
  return g.columns >= kPanelColumns && g.rows >= kPanelRows && g.k <= kPanelMaxK;
}

namespace {

struct LoadF32 {
  QV_AVX2 static __m256 load(const std::uint8_t* row, std::int64_t t) {
    return _mm256_loadu_ps(reinterpret_cast<const float*>(row) + t);
  }
  QV_AVX2 static float at(const std::uint8_t* row, std::int64_t t) {
    float v = 0.0f;
    std::memcpy(&v, row + 4 * t, sizeof v);
    return v;
  }
};

struct LoadF16 {
  QV_AVX2 static __m256 load(const std::uint8_t* row, std::int64_t t) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * t)));
  }
  QV_AVX2 static float at(const std::uint8_t* row, std::int64_t t) {
    std::uint16_t h = 0;
    std::memcpy(&h, row + 2 * t, sizeof h);
    return half_to_float(h);
  }
};

struct LoadBF16 {
  QV_AVX2 static __m256 load(const std::uint8_t* row, std::int64_t t) {
    const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * t)));
    return _mm256_castsi256_ps(_mm256_slli_epi32(w, 16));
  }
  QV_AVX2 static float at(const std::uint8_t* row, std::int64_t t) {
    std::uint16_t h = 0;
    std::memcpy(&h, row + 2 * t, sizeof h);
    return bf16_to_fp32(h);
  }
};

template <class L, int MR, int NR>
QV_AVX2 inline void tile(std::int64_t k, const std::uint8_t* a, std::size_t lda, const float* b, std::size_t ldb,
                         float* c, std::size_t ldc) {
  __m256 acc[MR][NR];
#pragma GCC unroll 4
  for (int i = 0; i < MR; ++i) {
#pragma GCC unroll 3
    for (int j = 0; j < NR; ++j) acc[i][j] = _mm256_setzero_ps();
  }
  std::int64_t t = 0;
  for (; t + 8 <= k; t += 8) {
    __m256 bv[NR];
#pragma GCC unroll 3
    for (int j = 0; j < NR; ++j) bv[j] = _mm256_loadu_ps(b + static_cast<std::size_t>(j) * ldb + t);
#pragma GCC unroll 4
    for (int i = 0; i < MR; ++i) {
      const __m256 av = L::load(a + static_cast<std::size_t>(i) * lda, t);
#pragma GCC unroll 3
      for (int j = 0; j < NR; ++j) acc[i][j] = _mm256_fmadd_ps(av, bv[j], acc[i][j]);
    }
  }
  for (int i = 0; i < MR; ++i) {
    for (int j = 0; j < NR; ++j) {
      float s = hsum8(acc[i][j]);
      for (std::int64_t r = t; r < k; ++r) {
        s = std::fma(L::at(a + static_cast<std::size_t>(i) * lda, r), b[static_cast<std::size_t>(j) * ldb + r], s);
      }
      c[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ldc] = s;
    }
  }
}

template <class L, int MR>
QV_AVX2 inline void tile_cols(int nr, std::int64_t k, const std::uint8_t* a, std::size_t lda, const float* b,
                              std::size_t ldb, float* c, std::size_t ldc) {
  switch (nr) {
    case 1: tile<L, MR, 1>(k, a, lda, b, ldb, c, ldc); return;
    case 2: tile<L, MR, 2>(k, a, lda, b, ldb, c, ldc); return;
    default: tile<L, MR, 3>(k, a, lda, b, ldb, c, ldc); return;
  }
}

template <class L>
QV_AVX2 void float_tiles(std::int64_t k, std::int64_t m, std::int64_t n, const std::uint8_t* a, std::size_t lda,
                         const float* b, std::size_t ldb, float* c, std::size_t ldc) {
  const auto col_bytes = static_cast<std::int64_t>(std::max<std::size_t>(static_cast<std::size_t>(k) * 4, 1));
  const std::int64_t nc = std::max<std::int64_t>(3, static_cast<std::int64_t>(kChunkBytes) / col_bytes / 3 * 3);
  for (std::int64_t j0 = 0; j0 < n; j0 += nc) {
    const std::int64_t j1 = std::min(n, j0 + nc);
    for (std::int64_t i = 0; i < m; i += 4) {
      const auto mr = static_cast<int>(std::min<std::int64_t>(4, m - i));
      const std::uint8_t* ai = a + static_cast<std::size_t>(i) * lda;
      for (std::int64_t j = j0; j < j1; j += 3) {
        const auto nr = static_cast<int>(std::min<std::int64_t>(3, j1 - j));
        const float* bj = b + static_cast<std::size_t>(j) * ldb;
        float* cij = c + i + static_cast<std::size_t>(j) * ldc;
        switch (mr) {
          case 1: tile_cols<L, 1>(nr, k, ai, lda, bj, ldb, cij, ldc); break;
          case 2: tile_cols<L, 2>(nr, k, ai, lda, bj, ldb, cij, ldc); break;
          case 3: tile_cols<L, 3>(nr, k, ai, lda, bj, ldb, cij, ldc); break;
          default: tile_cols<L, 4>(nr, k, ai, lda, bj, ldb, cij, ldc); break;
        }
      }
    }
  }
}

template <class L>
QV_AVX2 void stream_rows(std::int64_t k, std::int64_t m, const std::uint8_t* a, std::size_t lda, const float* x,
                         float* c) {
  for (std::int64_t i = 0; i < m; ++i) {
    const std::uint8_t* row = a + static_cast<std::size_t>(i) * lda;
    __m256 s0 = _mm256_setzero_ps();
    __m256 s1 = _mm256_setzero_ps();
    __m256 s2 = _mm256_setzero_ps();
    __m256 s3 = _mm256_setzero_ps();
    std::int64_t t = 0;
    for (; t + 32 <= k; t += 32) {
      s0 = _mm256_fmadd_ps(L::load(row, t), _mm256_loadu_ps(x + t), s0);
      s1 = _mm256_fmadd_ps(L::load(row, t + 8), _mm256_loadu_ps(x + t + 8), s1);
      s2 = _mm256_fmadd_ps(L::load(row, t + 16), _mm256_loadu_ps(x + t + 16), s2);
      s3 = _mm256_fmadd_ps(L::load(row, t + 24), _mm256_loadu_ps(x + t + 24), s3);
    }
    for (; t + 8 <= k; t += 8) s0 = _mm256_fmadd_ps(L::load(row, t), _mm256_loadu_ps(x + t), s0);
    float s = hsum8(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
    for (; t < k; ++t) s = std::fma(L::at(row, t), x[t], s);
    c[i] = s;
  }
}

template <class L>
QV_AVX2 void run(const MatmulArgs& g, const std::uint8_t* a, std::size_t lda, float* panel) {
  if (g.single_column) {
    stream_rows<L>(g.k, g.m, a, lda, reinterpret_cast<const float*>(g.b), g.c);
    return;
  }
  if (std::is_same_v<L, LoadF32> && float_panels_for(g)) {
    float_panels(g.k, g.m, g.n, a, lda, reinterpret_cast<const float*>(g.b), g.ldb / 4, g.c, g.ldc / 4, panel);
    return;
  }
  float_tiles<L>(g.k, g.m, g.n, a, lda, reinterpret_cast<const float*>(g.b), g.ldb / 4, g.c, g.ldc / 4);
}

template <class L>
QV_AVX2 void pack_rows(const MatmulArgs& g, float* dst) {
  for (std::int64_t i = 0; i < g.m; ++i) {
    const std::uint8_t* row = g.a + static_cast<std::size_t>(i) * g.lda;
    float* out = dst + static_cast<std::size_t>(i) * static_cast<std::size_t>(g.k);
    std::int64_t t = 0;
    for (; t + 8 <= g.k; t += 8) _mm256_storeu_ps(out + t, L::load(row, t));
    for (; t < g.k; ++t) out[t] = L::at(row, t);
  }
}

template <class L>
QV_AVX2 void matmul_half(const MatmulArgs& g) {
  if (g.single_column || (g.n < kPackColumns && !float_panels_for(g))) {
    run<L>(g, g.a, g.lda, nullptr);
    return;
  }
  auto* packed = reinterpret_cast<float*>(g.scratch);
  pack_rows<L>(g, packed);
  run<LoadF32>(g, g.scratch, static_cast<std::size_t>(g.k) * 4, packed + g.m * g.k);
}

}  // namespace

QV_AVX2 void matmul_f32(const MatmulArgs& g) { run<LoadF32>(g, g.a, g.lda, reinterpret_cast<float*>(g.scratch)); }
QV_AVX2 void matmul_f16(const MatmulArgs& g) { matmul_half<LoadF16>(g); }
QV_AVX2 void matmul_bf16(const MatmulArgs& g) { matmul_half<LoadBF16>(g); }

std::size_t float_scratch(std::int64_t, std::int64_t k) { return f32_panel_bytes(k); }

std::size_t half_scratch(std::int64_t rows, std::int64_t k) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(k) * sizeof(float) + f32_panel_bytes(k);
}

QV_AVX2 void add_scaled_rows(float* out, const std::uint8_t* w, std::size_t w_stride, const std::uint8_t* x,
                             std::size_t x_stride, std::int64_t count, std::int64_t m) {
  const auto row = [&](std::int64_t t) {
    return reinterpret_cast<const float*>(w + static_cast<std::size_t>(t) * w_stride);
  };
  const auto scale = [&](std::int64_t t) {
    float v = 0.0f;
    std::memcpy(&v, x + static_cast<std::size_t>(t) * x_stride, sizeof v);
    return v;
  };
  std::int64_t i = 0;
  for (; i + 32 <= m; i += 32) {
    __m256 acc[4];
    for (int r = 0; r < 4; ++r) acc[r] = _mm256_loadu_ps(out + i + 8 * r);
    for (std::int64_t t = 0; t < count; ++t) {
      const __m256 v = _mm256_set1_ps(scale(t));
      const float* wt = row(t) + i;
      for (int r = 0; r < 4; ++r) acc[r] = _mm256_fmadd_ps(_mm256_loadu_ps(wt + 8 * r), v, acc[r]);
    }
    for (int r = 0; r < 4; ++r) _mm256_storeu_ps(out + i + 8 * r, acc[r]);
  }
  for (; i + 8 <= m; i += 8) {
    __m256 acc = _mm256_loadu_ps(out + i);
    for (std::int64_t t = 0; t < count; ++t) {
      acc = _mm256_fmadd_ps(_mm256_loadu_ps(row(t) + i), _mm256_set1_ps(scale(t)), acc);
    }
    _mm256_storeu_ps(out + i, acc);
  }
  for (; i < m; ++i) {
    float acc = out[i];
    for (std::int64_t t = 0; t < count; ++t) acc = std::fma(row(t)[i], scale(t), acc);
    out[i] = acc;
  }
}

QV_AVX2 void f16_to_f32(const std::uint16_t* src, float* dst, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
  }
  for (; i < n; ++i) dst[i] = half_to_float(src[i]);
}

QV_AVX2 void f32_to_f16(const float* src, std::uint16_t* dst, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), h);
  }
  for (; i < n; ++i) dst[i] = fp32_to_fp16(src[i]);
}

}  // namespace qv::voice_native_sys::avx2
