// qv/voice_native_sys/kernels/matmul_avx512_q4_k.cpp - products against Q4_K matrices in the
// packed layout on processors with AVX-512 and its VNNI dot products, used by the AVX-512 table there.
//
// A group of sixteen packed rows meets up to four activation columns at a time. For every
// super-block the sixteen rows' scales are decoded once (d * sc per sub-block as floats, the mins
// as 16-bit pairs); then, sub-block by sub-block, the quants are spread from their nibbles into
// eight registers of four values of every row, and each column's four 8-bit values at a time
// are broadcast and multiplied and added into sixteen exact integer sub-block sums. Each sum is
// converted and added with its d * sc into the column's block sum; the mins meet the
// activations' sums of 16 as exact integer products. After a block the column's sixteen
// accumulators take the block sum times the activation scale, less the mins' part times dmin
// and that scale. Every element is so reduced in the same order for any number of columns, any
// tile and any split across threads, one column included. Rows past the last group of sixteen are
// stored as in the file and go through the AVX2 kernel (matmul_packed_groups).
#include <cstddef>
#include <cstring>

// GCC 12 reports the placeholders that its own AVX-512 intrinsics use for unused lanes.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "avx2_impl.hpp"

#define QV_AVX512_VNNI __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vnni,avx2,fma,f16c")))

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr int kTileCols = 4;
// How far ahead a streamed group is asked for: its 16-row blocks are read at a high rate, so
// twice the distance of the one-row kernels keeps enough of them in flight.
constexpr std::size_t kAhead = 2 * kPrefetchBytes;

struct BlockScales {
  __m512 dsc[8];   // d * sc of sub-block j, per row
  __m512i mins[8];  // m of sub-block j in both 16-bit halves of each row's lane
  __m512 dmin;
};

QV_AVX512_VNNI inline __m512i widen(__m128i bytes) { return _mm512_cvtepu8_epi32(bytes); }

QV_AVX512_VNNI inline void decode_scales(const PackedQ4Kx16& p, BlockScales& s) {
  const __m512 d = _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.d)));
  s.dmin = _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.dmin)));
  __m128i b[12];
  for (int i = 0; i < 12; ++i) b[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.scales[i]));
  const __m128i low6 = _mm_set1_epi8(63);
  const __m128i low4 = _mm_set1_epi8(15);
  const __m128i two = _mm_set1_epi8(3);
  const auto top2 = [&](__m128i v) { return _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 6), two), 4); };
  for (int j = 0; j < 8; ++j) {
    __m128i sc;
    __m128i m;
    if (j < 4) {
      sc = _mm_and_si128(b[j], low6);
      m = _mm_and_si128(b[j + 4], low6);
    } else {
      sc = _mm_or_si128(_mm_and_si128(b[j + 4], low4), top2(b[j - 4]));
      m = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(b[j + 4], 4), low4), top2(b[j]));
    }
    s.dsc[j] = _mm512_mul_ps(d, _mm512_cvtepi32_ps(widen(sc)));
    const __m512i m32 = widen(m);
    s.mins[j] = _mm512_or_si512(m32, _mm512_slli_epi32(m32, 16));
  }
}

QV_AVX512_VNNI inline __m512i four_values(const std::int8_t* x) {
  std::int32_t v;
  std::memcpy(&v, x, sizeof v);
  return _mm512_set1_epi32(v);
}

// The group's sixteen rows against NR columns, into out[r + j * ldc]. `stream`: the group comes
// from memory (its first tile), so its next blocks are asked for ahead.
template <int NR>
QV_AVX512_VNNI void group_tile(std::int64_t nb, const PackedQ4Kx16* w, const std::uint8_t* b, std::size_t ldb,
                               float* c, std::size_t ldc, bool stream) {
  const ActQ8K* x[NR];
  for (int j = 0; j < NR; ++j) x[j] = reinterpret_cast<const ActQ8K*>(b + static_cast<std::size_t>(j) * ldb);
  __m512 acc[NR];
#pragma GCC unroll 4
  for (int j = 0; j < NR; ++j) acc[j] = _mm512_setzero_ps();
  const __m512i low = _mm512_set1_epi8(15);
  BlockScales s;
  for (std::int64_t blk = 0; blk < nb; ++blk) {
    const PackedQ4Kx16& p = w[blk];
    const char* ahead = reinterpret_cast<const char*>(&p) + kAhead;
    if (stream) {
      for (int line = 0; line < 4; ++line) _mm_prefetch(ahead + 64 * line, _MM_HINT_T0);
    }
    decode_scales(p, s);
    __m512 sum[NR];
    __m512i mins[NR];
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      sum[j] = _mm512_setzero_ps();
      mins[j] = _mm512_setzero_si512();
    }
    for (int sb = 0; sb < 8; ++sb) {
      if (stream) {
        const char* q = ahead + offsetof(PackedQ4Kx16, qs) + 256 * sb;
        for (int line = 0; line < 4; ++line) _mm_prefetch(q + 64 * line, _MM_HINT_T0);
      }
      __m512i q[8];
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) {
        const __m512i v = _mm512_loadu_si512(p.qs[sb][r]);
        q[r] = _mm512_and_si512(v, low);
        q[r + 4] = _mm512_and_si512(_mm512_srli_epi16(v, 4), low);
      }
#pragma GCC unroll 4
      for (int j = 0; j < NR; ++j) {
        // Two chains of exact integer sums, joined: the same integers in fewer steps of latency.
        const std::int8_t* xs = x[j][blk].qs + 32 * sb;
        __m512i lo = _mm512_setzero_si512();
        __m512i hi = _mm512_setzero_si512();
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
          lo = _mm512_dpbusd_epi32(lo, q[g], four_values(xs + 4 * g));
          hi = _mm512_dpbusd_epi32(hi, q[g + 4], four_values(xs + 16 + 4 * g));
        }
        sum[j] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(lo, hi)), s.dsc[sb], sum[j]);
        std::int32_t pair;
        std::memcpy(&pair, x[j][blk].bsums + 2 * sb, sizeof pair);
        mins[j] = _mm512_dpwssd_epi32(mins[j], s.mins[sb], _mm512_set1_epi32(pair));
      }
    }
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      const __m512 xd = _mm512_set1_ps(x[j][blk].d);
      acc[j] = _mm512_fmadd_ps(sum[j], xd, acc[j]);
      acc[j] = _mm512_fnmadd_ps(_mm512_cvtepi32_ps(mins[j]), _mm512_mul_ps(s.dmin, xd), acc[j]);
    }
  }
  for (int j = 0; j < NR; ++j) _mm512_storeu_ps(c + static_cast<std::size_t>(j) * ldc, acc[j]);
}

QV_AVX512_VNNI void group_cols(int nr, std::int64_t nb, const PackedQ4Kx16* w, const std::uint8_t* b, std::size_t ldb,
                               float* c, std::size_t ldc, bool stream) {
  switch (nr) {
    case 1: group_tile<1>(nb, w, b, ldb, c, ldc, stream); return;
    case 2: group_tile<2>(nb, w, b, ldb, c, ldc, stream); return;
    case 3: group_tile<3>(nb, w, b, ldb, c, ldc, stream); return;
    default: group_tile<4>(nb, w, b, ldb, c, ldc, stream); return;
  }
}

}  // namespace

bool has_avx512_vnni() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vnni");
  }();
  return supported;
}

void matmul_q4_k_x16_avx512(const MatmulArgs& g) { matmul_packed_groups(g, kTileCols, group_cols); }

}  // namespace qv::voice_native_sys::avx2
