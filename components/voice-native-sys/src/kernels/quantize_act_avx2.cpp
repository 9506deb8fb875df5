// qv/voice_native_sys/kernels/quantize_act_avx2.cpp - 8-bit activation rows on eight lanes.
//
// The same integers and scales as quantize_act_q8 and quantize_act_q8k (quantize_act.cpp), value
// for value: the largest magnitude is exact in any order, the scale and its inverse are the same
// scalar divisions, and each value goes through the same multiply, clamp and rounding additions
// (max_ps(lo, v) and min_ps(hi, v) keep a NaN as the scalar comparisons do, and the low byte of
// the truncated integer is kept, as the scalar conversion does). The sums of 16 are exact.
#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

// Rounds the N values at x (a multiple of 8) to int8 at q with one scale, returned.
template <int N>
QV_AVX2 inline float round_block(const float* x, std::int8_t* q) {
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 lo = _mm256_set1_ps(-127.0f);
  const __m256 hi = _mm256_set1_ps(127.0f);
  const __m256 round = _mm256_set1_ps(12582912.0f);
  // The low byte of each 32-bit lane, lanes 0-3 then 4-7 of every 128-bit half.
  const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256 amax = _mm256_setzero_ps();
  for (int i = 0; i < N; i += 8) amax = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), amax);
  __m128 m = _mm_max_ps(_mm256_castps256_ps128(amax), _mm256_extractf128_ps(amax, 1));
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_movehdup_ps(m));
  const float d = _mm_cvtss_f32(m) / 127.0f;
  const float id = d > 0.0f ? 1.0f / d : 0.0f;
  const __m256 scale = _mm256_set1_ps(id);
  for (int i = 0; i < N; i += 8) {
    const __m256 clamped = _mm256_min_ps(hi, _mm256_max_ps(lo, _mm256_mul_ps(_mm256_loadu_ps(x + i), scale)));
    const __m256 rounded = _mm256_sub_ps(_mm256_add_ps(clamped, round), round);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_cvttps_epi32(rounded), low_bytes);
    const __m128i eight = _mm_or_si128(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + i), eight);
  }
  return d;
}

// The sum of the 16 values at q.
QV_AVX2 inline std::int16_t run_sum(const std::int8_t* q) {
  const __m256i words = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
  const __m256i pairs = _mm256_madd_epi16(words, _mm256_set1_epi16(1));
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return static_cast<std::int16_t>(_mm_cvtsi128_si32(s));
}

}  // namespace

QV_AVX2 void quantize_act_q8(const float* x, void* dst, std::int64_t k) {
  auto* out = static_cast<ActQ8*>(dst);
  for (std::int64_t b = 0; b < k / kQk8_0; ++b) out[b].d = round_block<kQk8_0>(x + b * kQk8_0, out[b].qs);
}

QV_AVX2 void quantize_act_q8k(const float* x, void* dst, std::int64_t k) {
  auto* out = static_cast<ActQ8K*>(dst);
  for (std::int64_t b = 0; b < k / kQkK; ++b) {
    ActQ8K& blk = out[b];
    blk.d = round_block<kQkK>(x + b * kQkK, blk.qs);
    for (int j = 0; j < 16; ++j) blk.bsums[j] = run_sum(blk.qs + 16 * j);
  }
}

}  // namespace qv::voice_native_sys::avx2
