// qv/voice_native_sys/kernels/matmul_avx2_kquant.cpp - AVX2 matrix products against Q4_K and
// Q6_K weights with 8-bit activations (one scale per 256 values, sums per 16).
//
// Integer sums are exact; per super-block the integer lanes are converted to float and added into
// the element's 8-lane accumulator with the scales. One column: each row is streamed block by
// block straight from the stored form. Several columns: rows are spread into bytes four at a time
// (kept in L1) and every column runs over them; both forms give the same integers and float steps.
#include <algorithm>
#include <cstring>

#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

// Rows unpacked together when there are several columns. The scratch sizes at the end of the file
// use the same constant, so the buffer and the loop in matmul_kquant stay in step if it changes.
constexpr std::int64_t kRowGroup = 4;

// ---- Q4_K ----

QV_AVX2 inline void unpack_q4k_fast(const BlockQ4_K& blk, UnpackedQ4K& out) {
  out.d = half_to_float(blk.d);
  out.dmin = half_to_float(blk.dmin);
  // Twelve bytes hold eight 6-bit scales and eight 6-bit mins. Bytes 0-3 carry scales 0-3 in their
  // low six bits and the top two bits of scales 4-7 above them; bytes 4-7 do the same for the
  // mins; bytes 8-11 carry the low nibbles of scales 4-7 and, above them, of mins 4-7. With s[0] =
  // 0xC5 and s[8] = 0x2A, sc[0] is 5 and sc[4] is 10 | (3 << 4) = 58.
  const std::uint8_t* s = blk.scales;
  for (int j = 0; j < 4; ++j) {
    out.sc[j] = static_cast<std::int16_t>(s[j] & 63);
    out.m[j] = static_cast<std::int16_t>(s[j + 4] & 63);
    out.sc[j + 4] = static_cast<std::int16_t>((s[j + 8] & 15) | ((s[j] >> 6) << 4));
    out.m[j + 4] = static_cast<std::int16_t>((s[j + 8] >> 4) | ((s[j + 4] >> 6) << 4));
  }
  const __m256i low = _mm256_set1_epi8(15);
  for (int c = 0; c < 4; ++c) {
    // Each 32 stored bytes give 64 values: the low nibbles are values 0-31 of the run and the high
    // nibbles values 32-63, so the two halves must not be interleaved.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.qs + 32 * c));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.q + 64 * c), _mm256_and_si256(v, low));
    // AVX2 has no 8-bit shift, so the 16-bit shift drags bits in from the neighbouring byte; the
    // mask after it removes them.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.q + 64 * c + 32), _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
  }
}

// Adds one super-block to the accumulator as x.d * (d * sum(scale * q * y) - dmin * sum(min * y)).
// A lane of isum does not belong to one sub-block, while a lane of mins does; this is harmless
// because only the total over all eight lanes is used, after hsum8.
QV_AVX2 inline __m256 q4k_block(__m256 acc, const UnpackedQ4K& u, const ActQ8K& x) {
  __m256i isum = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u.q + 32 * j));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs + 32 * j));
    // maddubs takes unsigned q (0..15) and signed y, so a pair sum is at most 2 * 15 * 128 = 3840
    // in magnitude and cannot saturate 16 bits. The 6-bit scale then widens it to 32 bits.
    isum = _mm256_add_epi32(isum, _mm256_madd_epi16(_mm256_maddubs_epi16(q, y), _mm256_set1_epi16(u.sc[j])));
  }
  // Multiplying by one and adding neighbours turns the sixteen sums of 16 into eight sums of 32,
  // one per sub-block, in the order of the eight mins.
  const __m256i bsums = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.bsums)),
                                          _mm256_set1_epi16(1));
  const __m256i mins =
      _mm256_mullo_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.m))), bsums);
  // The scaled products go in first and the mins second. q4k_block_direct must keep this order and
  // these scale products, or the two forms would round differently.
  acc = _mm256_fmadd_ps(_mm256_cvtepi32_ps(isum), _mm256_set1_ps(u.d * x.d), acc);
  return _mm256_fnmadd_ps(_mm256_cvtepi32_ps(mins), _mm256_set1_ps(u.dmin * x.d), acc);
}

// Shuffle control that fills the low 128-bit half with 16-bit lane `lo` and the high half with
// lane `hi` of a vector holding the same eight lanes in both halves.
QV_AVX2 inline __m256i lane_pair_control(int lo, int hi) {
  // Byte indices are relative to each 128-bit half, as the shuffle never crosses halves. For lo =
  // 2 and hi = 3 the low half repeats bytes 4, 5 and the high half bytes 6, 7.
  const char a = static_cast<char>(2 * lo);
  const char b = static_cast<char>(2 * lo + 1);
  const char c = static_cast<char>(2 * hi);
  const char d = static_cast<char>(2 * hi + 1);
  return _mm256_setr_epi8(a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d, c, d, c, d, c, d, c, d);
}

// The same integers and float steps as unpack_q4k_fast + q4k_block, straight from the block.
QV_AVX2 inline __m256 q4k_block_direct(__m256 acc, const BlockQ4_K& blk, const ActQ8K& x) {
  // On little-endian x86 byte j of the three words is scales[j], scales[j + 4] and scales[j + 8],
  // so each mask below decodes four fields at once with the same layout as in unpack_q4k_fast.
  std::uint32_t u[3];
  std::memcpy(u, blk.scales, sizeof u);
  const std::uint32_t sc_lo = u[0] & 0x3f3f3f3fu;
  const std::uint32_t m_lo = u[1] & 0x3f3f3f3fu;
  // After the shift by 6, each byte also holds low bits of the next one; the 0x03 mask drops them
  // before the two top bits move to positions 4 and 5.
  const std::uint32_t sc_hi = (u[2] & 0x0f0f0f0fu) | (((u[0] >> 6) & 0x03030303u) << 4);
  const std::uint32_t m_hi = ((u[2] >> 4) & 0x0f0f0f0fu) | (((u[1] >> 6) & 0x03030303u) << 4);
  const __m128i sc8 = _mm_cvtepu8_epi16(
      _mm_cvtsi64_si128(static_cast<long long>(sc_lo | (static_cast<std::uint64_t>(sc_hi) << 32))));
  // The eight scales are repeated in both 128-bit halves because the shuffle that picks one of
  // them can only read from its own half.
  const __m256i scales = _mm256_broadcastsi128_si256(sc8);
  const __m256i mins8 = _mm256_cvtepu8_epi32(
      _mm_cvtsi64_si128(static_cast<long long>(m_lo | (static_cast<std::uint64_t>(m_hi) << 32))));
  const __m256i low = _mm256_set1_epi8(15);
  __m256i isum = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.qs + 32 * c));
    const __m256i q0 = _mm256_and_si256(v, low);
    const __m256i q1 = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs + 64 * c));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs + 64 * c + 32));
    // A sub-block of 32 values fills the whole register, so both halves take the same scale: run c
    // uses scale 2c for the low nibbles and 2c + 1 for the high ones.
    const __m256i s0 = _mm256_shuffle_epi8(scales, lane_pair_control(2 * c, 2 * c));
    const __m256i s1 = _mm256_shuffle_epi8(scales, lane_pair_control(2 * c + 1, 2 * c + 1));
    isum = _mm256_add_epi32(isum, _mm256_madd_epi16(_mm256_maddubs_epi16(q0, y0), s0));
    isum = _mm256_add_epi32(isum, _mm256_madd_epi16(_mm256_maddubs_epi16(q1, y1), s1));
  }
  const __m256i bsums = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.bsums)),
                                          _mm256_set1_epi16(1));
  const __m256i mins = _mm256_mullo_epi32(mins8, bsums);
  acc = _mm256_fmadd_ps(_mm256_cvtepi32_ps(isum), _mm256_set1_ps(half_to_float(blk.d) * x.d), acc);
  return _mm256_fnmadd_ps(_mm256_cvtepi32_ps(mins), _mm256_set1_ps(half_to_float(blk.dmin) * x.d), acc);
}

// ---- Q6_K ----

QV_AVX2 inline void unpack_q6k_fast(const BlockQ6_K& blk, UnpackedQ6K& out) {
  out.d = half_to_float(blk.d);
  for (int j = 0; j < 16; ++j) out.sc[j] = blk.scales[j];
  // Sub-blocks here are 16 values long, so one 32-byte register of quants spans two of them:
  // scv[j] has scale 2j in its low eight lanes and scale 2j + 1 in its high eight.
  for (int j = 0; j < 8; ++j) {
    const __m128i lo = _mm_set1_epi16(out.sc[2 * j]);
    const __m128i hi = _mm_set1_epi16(out.sc[2 * j + 1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.scv[j]), _mm256_set_m128i(hi, lo));
  }
  const __m256i m4 = _mm256_set1_epi8(15);
  const __m256i m2 = _mm256_set1_epi8(3);
  // Each pass rebuilds 128 values from 64 bytes of low nibbles and 32 bytes of high bits. One byte
  // of qh serves four values that lie 32 apart, two bits each from the bottom up.
  for (int h = 0; h < 2; ++h) {
    const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.ql + 64 * h));
    const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.ql + 64 * h + 32));
    const __m256i hb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.qh + 32 * h));
    // Masking to two bits before the shift keeps the result within its byte (at most 48). A nibble
    // of 9 with high bits 2 becomes 9 | 32 = 41.
    const __m256i h0 = _mm256_slli_epi16(_mm256_and_si256(hb, m2), 4);
    const __m256i h1 = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 2), m2), 4);
    const __m256i h2 = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 4), m2), 4);
    const __m256i h3 = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 6), m2), 4);
    std::uint8_t* q = out.q + 128 * h;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_or_si256(_mm256_and_si256(l0, m4), h0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_or_si256(_mm256_and_si256(l1, m4), h1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64),
                        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l0, 4), m4), h2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 96),
                        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l1, 4), m4), h3));
  }
}

// The quants are kept unsigned (0..63, which is 32 above the real value) because maddubs needs an
// unsigned operand; the pair sums stay within 2 * 63 * 128 = 16128. The excess is taken out
// afterwards through the activation sums.
QV_AVX2 inline __m256 q6k_block(__m256 acc, const UnpackedQ6K& u, const ActQ8K& x) {
  __m256i isum = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u.q + 32 * j));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs + 32 * j));
    const __m256i sc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u.scv[j]));
    isum = _mm256_add_epi32(isum, _mm256_madd_epi16(_mm256_maddubs_epi16(q, y), sc));
  }
  // Each sum of 16 activations meets the signed scale of its own sub-block. Shifted left by 5 this
  // is 32 * scale * sum(y), just what the raised quants added: for stored 41, y = 3 and scale 2,
  // 246 - 192 = 54 = 9 * 3 * 2.
  const __m256i offset = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.bsums)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u.sc)));
  isum = _mm256_sub_epi32(isum, _mm256_slli_epi32(offset, 5));
  return _mm256_fmadd_ps(_mm256_cvtepi32_ps(isum), _mm256_set1_ps(u.d * x.d), acc);
}

// The same integers and float steps as unpack_q6k_fast + q6k_block, without the stores.
QV_AVX2 inline __m256 q6k_block_direct(__m256 acc, const BlockQ6_K& blk, const ActQ8K& x) {
  const __m256i m4 = _mm256_set1_epi8(15);
  const __m256i m2 = _mm256_set1_epi8(3);
  __m256i isum = _mm256_setzero_si256();
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.ql + 64 * h));
    const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.ql + 64 * h + 32));
    const __m256i hb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk.qh + 32 * h));
    // The four registers stand in the order in which unpack_q6k_fast stores them: low nibbles of
    // l0 and l1, then their high nibbles.
    const __m256i q[4] = {
        _mm256_or_si256(_mm256_and_si256(l0, m4), _mm256_slli_epi16(_mm256_and_si256(hb, m2), 4)),
        _mm256_or_si256(_mm256_and_si256(l1, m4), _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 2), m2), 4)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l0, 4), m4),
                        _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 4), m2), 4)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l1, 4), m4),
                        _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(hb, 6), m2), 4)),
    };
    // Only the eight scales of this half of the block are loaded, sign-extended, into both 128-bit
    // halves for the shuffle.
    const __m256i half_scales =
        _mm256_broadcastsi128_si256(_mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blk.scales + 8 * h))));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const int j = 4 * h + k;
      // For h = 1 and k = 2, j is 6 and the register holds values 192-223, which are sub-blocks 12
      // and 13: lanes 4 and 5 of this half's scales.
      const __m256i sc = _mm256_shuffle_epi8(half_scales, lane_pair_control(2 * k, 2 * k + 1));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.qs + 32 * j));
      isum = _mm256_add_epi32(isum, _mm256_madd_epi16(_mm256_maddubs_epi16(q[k], y), sc));
    }
  }
  const __m256i scales16 = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blk.scales)));
  const __m256i offset =
      _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.bsums)), scales16);
  isum = _mm256_sub_epi32(isum, _mm256_slli_epi32(offset, 5));
  return _mm256_fmadd_ps(_mm256_cvtepi32_ps(isum), _mm256_set1_ps(half_to_float(blk.d) * x.d), acc);
}

// One column: each row streamed block by block. Several columns: rows in groups of four,
// spread into bytes once, then every column runs over the group.
template <class Block, class Unpacked, void (*Unpack)(const Block&, Unpacked&),
          __m256 (*Dot)(__m256, const Unpacked&, const ActQ8K&), __m256 (*Direct)(__m256, const Block&, const ActQ8K&)>
QV_AVX2 void matmul_kquant(const MatmulArgs& g) {
  // Only whole super-blocks are multiplied, so k must be a multiple of kQkK. With no block at all
  // every result is zero.
  const std::int64_t nb = g.k / kQkK;
  if (g.single_column) {
    const auto* x = reinterpret_cast<const ActQ8K*>(g.b);
    for (std::int64_t i = 0; i < g.m; ++i) {
      const auto* w = reinterpret_cast<const Block*>(g.a + static_cast<std::size_t>(i) * g.lda);
      __m256 acc = _mm256_setzero_ps();
      for (std::int64_t b = 0; b < nb; ++b) {
        // A prefetch is a hint and does not fault, so running past the end of the matrix on the
        // last blocks needs no check.
        _mm_prefetch(reinterpret_cast<const char*>(w + b) + kPrefetchBytes, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(w + b) + kPrefetchBytes + 64, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(w + b) + kPrefetchBytes + 128, _MM_HINT_T0);
        acc = Direct(acc, w[b], x[b]);
      }
      g.c[i] = hsum8(acc);
    }
    return;
  }
  // This path needs scratch for kRowGroup * nb unpacked blocks, as q4k_scratch and q6k_scratch
  // report; the one-column path leaves scratch untouched.
  auto* u = reinterpret_cast<Unpacked*>(g.scratch);
  for (std::int64_t i0 = 0; i0 < g.m; i0 += kRowGroup) {
    // The last group may be short: ten rows go as 4, 4 and 2.
    const std::int64_t rows = std::min(kRowGroup, g.m - i0);
    for (std::int64_t r = 0; r < rows; ++r) {
      const auto* w = reinterpret_cast<const Block*>(g.a + static_cast<std::size_t>(i0 + r) * g.lda);
      for (std::int64_t b = 0; b < nb; ++b) Unpack(w[b], u[r * nb + b]);
    }
    for (std::int64_t j = 0; j < g.n; ++j) {
      const auto* x = reinterpret_cast<const ActQ8K*>(g.b + static_cast<std::size_t>(j) * g.ldb);
      // ldc counts bytes, so the column step is taken on a byte pointer before going back to
      // float.
      float* out = reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(g.c) + static_cast<std::size_t>(j) * g.ldc);
      for (std::int64_t r = 0; r < rows; ++r) {
        __m256 acc = _mm256_setzero_ps();
        // Blocks are added in ascending order, as in the one-column path, which keeps an element's
        // result independent of the number of columns.
        for (std::int64_t b = 0; b < nb; ++b) acc = Dot(acc, u[r * nb + b], x[b]);
        out[i0 + r] = hsum8(acc);
      }
    }
  }
}

}  // namespace

// Also called by matmul_packed_groups for the rows past the last group of sixteen. The three
// functions passed must agree on integers and float order.
QV_AVX2 void matmul_q4_k(const MatmulArgs& g) {
  matmul_kquant<BlockQ4_K, UnpackedQ4K, unpack_q4k_fast, q4k_block, q4k_block_direct>(g);
}

QV_AVX2 void matmul_q6_k(const MatmulArgs& g) {
  matmul_kquant<BlockQ6_K, UnpackedQ6K, unpack_q6k_fast, q6k_block, q6k_block_direct>(g);
}

// Sized for a full group of four rows whatever the row count, which is why the first argument is
// not used. For k = 1024 that is 4 * 4 = 16 unpacked blocks.
std::size_t q4k_scratch(std::int64_t, std::int64_t k) {
  return static_cast<std::size_t>(kRowGroup * (k / kQkK)) * sizeof(UnpackedQ4K);
}

std::size_t q6k_scratch(std::int64_t, std::int64_t k) {
  return static_cast<std::size_t>(kRowGroup * (k / kQkK)) * sizeof(UnpackedQ6K);
}

}  // namespace qv::voice_native_sys::avx2
