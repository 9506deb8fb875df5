// qv/voice_native_sys/kernels/quantize_act_avx2.cpp - 8-bit activation rows on eight lanes.
//
// The same integers and scales as quantize_act_q8 (quantize_act.cpp), value for value: the
// largest magnitude is exact in any order, the scale and its inverse are the same scalar
// divisions, and each value goes through the same multiply, clamp and rounding additions
// (max_ps(lo, v) and min_ps(hi, v) keep a NaN as the scalar comparisons do, and the low byte of
// the truncated integer is kept, as the scalar conversion does).
#include "avx2_impl.hpp"

namespace qv::voice_native_sys::avx2 {

QV_AVX2 void quantize_act_q8(const float* x, void* dst, std::int64_t k) {
  auto* out = static_cast<ActQ8*>(dst);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 lo = _mm256_set1_ps(-127.0f);
  const __m256 hi = _mm256_set1_ps(127.0f);
  const __m256 round = _mm256_set1_ps(12582912.0f);
  // The low byte of each 32-bit lane, lanes 0-3 then 4-7 of every 128-bit half.
  const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  for (std::int64_t b = 0; b < k / kQk8_0; ++b) {
    const float* v = x + b * kQk8_0;
    __m256 values[4];
    __m256 amax = _mm256_setzero_ps();
    for (int i = 0; i < 4; ++i) {
      values[i] = _mm256_loadu_ps(v + 8 * i);
      amax = _mm256_max_ps(_mm256_and_ps(values[i], magnitude), amax);
    }
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(amax), _mm256_extractf128_ps(amax, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_movehdup_ps(m));
    const float d = _mm_cvtss_f32(m) / 127.0f;
    const float id = d > 0.0f ? 1.0f / d : 0.0f;
    const __m256 scale = _mm256_set1_ps(id);
    out[b].d = d;
    for (int i = 0; i < 4; ++i) {
      const __m256 clamped = _mm256_min_ps(hi, _mm256_max_ps(lo, _mm256_mul_ps(values[i], scale)));
      const __m256 rounded = _mm256_sub_ps(_mm256_add_ps(clamped, round), round);
      const __m256i bytes = _mm256_shuffle_epi8(_mm256_cvttps_epi32(rounded), low_bytes);
      const __m128i eight = _mm_or_si128(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out[b].qs + 8 * i), eight);
    }
  }
}

}  // namespace qv::voice_native_sys::avx2
