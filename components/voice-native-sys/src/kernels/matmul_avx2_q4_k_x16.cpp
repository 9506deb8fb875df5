// qv/voice_native_sys/kernels/matmul_avx2_q4_k_x16.cpp - products against Q4_K matrices in the
// packed layout on 32-byte registers (AVX2, FMA, F16C), for processors without the AVX-512 dot
// products.
//
// A group of sixteen packed rows meets up to four activation columns at a time, eight rows (one
// register of eight row lanes) after the other. For every super-block the sixteen rows' scales
// are decoded once: each sub-block's scale in both 16-bit halves of a row's lane, the mins of
// two sub-blocks side by side. Then, sub-block by sub-block, each 32-byte run of eight rows'
// quants is spread from its nibbles into two registers of four values of every row, which every
// column meets with its matching four 8-bit values broadcast: the products are added into 16-bit
// pair sums (each at most 16 * 15 * 127, so exact), which the scale turns into an exact 32-bit
// block sum per row. The mins meet the activations' sums of 32 as exact integer products. After
// a block, a row's accumulator takes the block sum times d and the activation scale, less the
// mins' sum times dmin and that scale. Every element is so reduced in the same order for any
// number of columns, any tile and any split across threads, one column included. Rows past the
// last group of sixteen are stored as in the file and go through matmul_q4_k.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

constexpr int kTileCols = 4;
// How far ahead a streamed group is asked for, as in the AVX-512 form of this product.
constexpr std::size_t kAhead = 2 * kPrefetchBytes;

// The decoded scales of one packed super-block; index h is the half of the group (rows 8h ..
// 8h + 7), one row per 32-bit lane.
struct BlockScales {
  __m256i sc[2][8];    // scale of sub-block j in both 16-bit halves
  __m256i mins[2][4];  // mins of sub-blocks 2t (low half) and 2t + 1 (high half)
  __m256 d[2];
  __m256 dmin[2];
};

// Bytes i and i + 1 of every row's scales: rows 0 .. 15 of byte i in the low 128 bits, of
// byte i + 1 in the high ones.
QV_AVX2 inline __m256i scale_bytes(const PackedQ4Kx16& p, int i) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.scales[i]));
}

QV_AVX2 inline __m256i top2(__m256i v) {
  return _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi8(3)), 4);
}

// The scales of sub-blocks j and j + 1 (low and high 128 bits of `two`, one byte per row) as
// 16-bit pairs of one row per lane, for both halves of the group.
QV_AVX2 inline void scale_pairs(__m256i two, int j, BlockScales& s) {
  const __m256i half0 = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1, 4, -1, 4, -1, 5, -1,
                                         5, -1, 6, -1, 6, -1, 7, -1, 7, -1);
  const __m256i half1 = _mm256_setr_epi8(8, -1, 8, -1, 9, -1, 9, -1, 10, -1, 10, -1, 11, -1, 11, -1, 12, -1, 12, -1, 13,
                                         -1, 13, -1, 14, -1, 14, -1, 15, -1, 15, -1);
  const __m256i first = _mm256_permute2x128_si256(two, two, 0x00);
  const __m256i second = _mm256_permute2x128_si256(two, two, 0x11);
  s.sc[0][j] = _mm256_shuffle_epi8(first, half0);
  s.sc[1][j] = _mm256_shuffle_epi8(first, half1);
  s.sc[0][j + 1] = _mm256_shuffle_epi8(second, half0);
  s.sc[1][j + 1] = _mm256_shuffle_epi8(second, half1);
}

// The mins of sub-blocks 2t and 2t + 1 (low and high 128 bits of `two`) side by side per row.
QV_AVX2 inline void min_pairs(__m256i two, int t, BlockScales& s) {
  const __m128i first = _mm256_castsi256_si128(two);
  const __m128i second = _mm256_extracti128_si256(two, 1);
  s.mins[0][t] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(first, second));
  s.mins[1][t] = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(first, second));
}

// Sub-blocks are decoded two at a time: scale bytes i and i + 1 of all sixteen rows fill one
// register.
QV_AVX2 inline void decode_scales(const PackedQ4Kx16& p, BlockScales& s) {
  for (int h = 0; h < 2; ++h) {
    s.d[h] = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.d + 8 * h)));
    s.dmin[h] = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.dmin + 8 * h)));
  }
  const __m256i low6 = _mm256_set1_epi8(63);
  const __m256i low4 = _mm256_set1_epi8(15);
  const __m256i b01 = scale_bytes(p, 0);
  const __m256i b23 = scale_bytes(p, 2);
  const __m256i b45 = scale_bytes(p, 4);
  const __m256i b67 = scale_bytes(p, 6);
  const __m256i b89 = scale_bytes(p, 8);
  const __m256i b1011 = scale_bytes(p, 10);
  scale_pairs(_mm256_and_si256(b01, low6), 0, s);
  scale_pairs(_mm256_and_si256(b23, low6), 2, s);
  scale_pairs(_mm256_or_si256(_mm256_and_si256(b89, low4), top2(b01)), 4, s);
  scale_pairs(_mm256_or_si256(_mm256_and_si256(b1011, low4), top2(b23)), 6, s);
  min_pairs(_mm256_and_si256(b45, low6), 0, s);
  min_pairs(_mm256_and_si256(b67, low6), 1, s);
  min_pairs(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(b89, 4), low4), top2(b45)), 2, s);
  min_pairs(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(b1011, 4), low4), top2(b67)), 3, s);
}

// The column's sums of 32 (sub-blocks 2t and 2t + 1 as the two 16-bit halves) in every lane.
QV_AVX2 inline void bsum_pairs(const ActQ8K& x, __m256i out[4]) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.bsums));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.bsums + 8));
  const __m256i sums = _mm256_broadcastsi128_si256(_mm_hadd_epi16(lo, hi));
  out[0] = _mm256_shuffle_epi32(sums, 0x00);
  out[1] = _mm256_shuffle_epi32(sums, 0x55);
  out[2] = _mm256_shuffle_epi32(sums, 0xaa);
  out[3] = _mm256_shuffle_epi32(sums, 0xff);
}

QV_AVX2 inline __m256i four_values(const std::int8_t* x) {
  std::int32_t v;
  std::memcpy(&v, x, sizeof v);
  return _mm256_set1_epi32(v);
}

// Sub-block sb of the group's half h against NR columns, added into their block sums. Each run
// of four values of every row is spread and met by all columns before the next, which keeps few
// registers live.
template <int NR>
QV_AVX2 inline void sub_block(const PackedQ4Kx16& p, int sb, int h, const ActQ8K* const* x, std::int64_t blk,
                              const BlockScales& s, __m256i* isum) {
  const __m256i low = _mm256_set1_epi8(15);
  __m256i pair[NR];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.qs[sb][r] + 32 * h));
    const __m256i lo = _mm256_and_si256(v, low);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
#pragma GCC unroll 4
    for (int j = 0; j < NR; ++j) {
      const std::int8_t* xs = x[j][blk].qs + 32 * sb + 4 * r;
      const __m256i t =
          _mm256_add_epi16(_mm256_maddubs_epi16(lo, four_values(xs)), _mm256_maddubs_epi16(hi, four_values(xs + 16)));
      pair[j] = r == 0 ? t : _mm256_add_epi16(pair[j], t);
    }
  }
#pragma GCC unroll 4
  for (int j = 0; j < NR; ++j) isum[j] = _mm256_add_epi32(isum[j], _mm256_madd_epi16(pair[j], s.sc[h][sb]));
}

// The group's sixteen rows against NR columns, into out[r + j * ldc]. `stream`: the group comes
// from memory (its first tile), so its next blocks are asked for ahead. One column takes both
// halves of a sub-block in turn (its broadcast values serve both); more columns take each half
// through all sub-blocks, which keeps their sums and quants in registers.
template <int NR>
QV_AVX2 void group_tile(std::int64_t nb, const PackedQ4Kx16* w, const std::uint8_t* b, std::size_t ldb, float* c,
                        std::size_t ldc, bool stream) {
  const ActQ8K* x[NR];
  for (int j = 0; j < NR; ++j) x[j] = reinterpret_cast<const ActQ8K*>(b + static_cast<std::size_t>(j) * ldb);
  __m256 acc[2][NR];
  for (int h = 0; h < 2; ++h) {
    for (int j = 0; j < NR; ++j) acc[h][j] = _mm256_setzero_ps();
  }
  BlockScales s;
  __m256i pairs[NR][4];
  for (std::int64_t blk = 0; blk < nb; ++blk) {
    const PackedQ4Kx16& p = w[blk];
    const char* ahead = reinterpret_cast<const char*>(&p) + kAhead;
    if (stream) {
      for (int line = 0; line < 4; ++line) _mm_prefetch(ahead + 64 * line, _MM_HINT_T0);
    }
    decode_scales(p, s);
    for (int j = 0; j < NR; ++j) bsum_pairs(x[j][blk], pairs[j]);
    const auto fetch = [&](int sb) {
      if (!stream) return;
      const char* q = ahead + offsetof(PackedQ4Kx16, qs) + 256 * sb;
      for (int line = 0; line < 4; ++line) _mm_prefetch(q + 64 * line, _MM_HINT_T0);
    };
    __m256i isum[2][NR];
    for (int h = 0; h < 2; ++h) {
      for (int j = 0; j < NR; ++j) isum[h][j] = _mm256_setzero_si256();
    }
    if constexpr (NR == 1) {
      for (int sb = 0; sb < 8; ++sb) {
        fetch(sb);
        sub_block<NR>(p, sb, 0, x, blk, s, isum[0]);
        sub_block<NR>(p, sb, 1, x, blk, s, isum[1]);
      }
    } else {
      for (int h = 0; h < 2; ++h) {
        for (int sb = 0; sb < 8; ++sb) {
          if (h == 0) fetch(sb);
          sub_block<NR>(p, sb, h, x, blk, s, isum[h]);
        }
      }
    }
    for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 4
      for (int j = 0; j < NR; ++j) {
        __m256i mins = _mm256_madd_epi16(s.mins[h][0], pairs[j][0]);
        for (int t = 1; t < 4; ++t) mins = _mm256_add_epi32(mins, _mm256_madd_epi16(s.mins[h][t], pairs[j][t]));
        const __m256 xd = _mm256_set1_ps(x[j][blk].d);
        acc[h][j] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(isum[h][j]), _mm256_mul_ps(s.d[h], xd), acc[h][j]);
        acc[h][j] = _mm256_fnmadd_ps(_mm256_cvtepi32_ps(mins), _mm256_mul_ps(s.dmin[h], xd), acc[h][j]);
      }
    }
  }
  for (int j = 0; j < NR; ++j) {
    for (int h = 0; h < 2; ++h) _mm256_storeu_ps(c + static_cast<std::size_t>(j) * ldc + 8 * h, acc[h][j]);
  }
}

QV_AVX2 void group_cols(int nr, std::int64_t nb, const PackedQ4Kx16* w, const std::uint8_t* b, std::size_t ldb,
                        float* c, std::size_t ldc, bool stream) {
  switch (nr) {
    case 1: group_tile<1>(nb, w, b, ldb, c, ldc, stream); return;
    case 2: group_tile<2>(nb, w, b, ldb, c, ldc, stream); return;
    case 3: group_tile<3>(nb, w, b, ldb, c, ldc, stream); return;
    default: group_tile<4>(nb, w, b, ldb, c, ldc, stream); return;
  }
}

}  // namespace

// A block of rows starts at a group (blocks are whole groups of sixteen, but for the last), so
// its rows past the last whole group are the matrix's stored tail.
void matmul_packed_groups(const MatmulArgs& g, int tile_cols, PackedGroupFn group) {
  const std::int64_t nb = g.k / kQkK;
  const std::int64_t groups = g.m / kPackedRows;
  const std::size_t ldc = g.ldc / 4;
  for (std::int64_t i = 0; i < groups; ++i) {
    const auto* w = reinterpret_cast<const PackedQ4Kx16*>(g.a + static_cast<std::size_t>(i * kPackedRows) * g.lda);
    for (std::int64_t j = 0; j < g.n; j += tile_cols) {
      const auto nr = static_cast<int>(std::min<std::int64_t>(tile_cols, g.n - j));
      group(nr, nb, w, g.b + static_cast<std::size_t>(j) * g.ldb, g.ldb,
            g.c + i * kPackedRows + static_cast<std::size_t>(j) * ldc, ldc, j == 0);
    }
  }
  if (groups * kPackedRows == g.m) return;
  MatmulArgs tail = g;
  tail.m = g.m - groups * kPackedRows;
  tail.a = g.a + static_cast<std::size_t>(groups * kPackedRows) * g.lda;
  tail.c = g.c + groups * kPackedRows;
  matmul_q4_k(tail);
}

void matmul_q4_k_x16(const MatmulArgs& g) { matmul_packed_groups(g, kTileCols, group_cols); }

}  // namespace qv::voice_native_sys::avx2
