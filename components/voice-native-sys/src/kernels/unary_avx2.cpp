// qv/voice_native_sys/kernels/unary_avx2.cpp - GELU and ELU rows on eight lanes.
//
// Each lane runs the operations of fast_math_impl.hpp in the same order (the compiler may fuse
// a multiply and an add here), so these rows agree with the scalar table's to rounding.
#include "avx2_impl.hpp"
#include "fast_math_impl.hpp"

namespace qv::voice_native_sys::avx2 {
namespace {

QV_AVX2 inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
QV_AVX2 inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
QV_AVX2 inline __m256 all(float v) { return _mm256_set1_ps(v); }

QV_AVX2 inline __m256 exp8(__m256 x) {
  // max_ps(c, x) and min_ps(c, x) keep a NaN in x, as the scalar comparisons do.
  x = _mm256_max_ps(all(-87.0f), x);
  x = _mm256_min_ps(all(88.0f), x);
  const __m256 round = all(12582912.0f);
  const __m256 n = _mm256_sub_ps(add(mul(x, all(1.44269504088896341f)), round), round);
  __m256 r = _mm256_sub_ps(x, mul(n, all(0.693359375f)));
  r = _mm256_sub_ps(r, mul(n, all(-2.12194440e-4f)));
  __m256 p = all(1.9875691500e-4f);
  p = add(mul(p, r), all(1.3981999507e-3f));
  p = add(mul(p, r), all(8.3334519073e-3f));
  p = add(mul(p, r), all(4.1665795894e-2f));
  p = add(mul(p, r), all(1.6666665459e-1f));
  p = add(mul(p, r), all(5.0000001201e-1f));
  p = add(add(mul(p, mul(r, r)), r), all(1.0f));
  const __m256i e = _mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127));
  return mul(p, _mm256_castsi256_ps(_mm256_slli_epi32(e, 23)));
}

QV_AVX2 inline __m256 expm1_negative8(__m256 x) {
  __m256 t = all(1.0f / 362880.0f);
  t = add(mul(t, x), all(1.0f / 40320.0f));
  t = add(mul(t, x), all(1.0f / 5040.0f));
  t = add(mul(t, x), all(1.0f / 720.0f));
  t = add(mul(t, x), all(1.0f / 120.0f));
  t = add(mul(t, x), all(1.0f / 24.0f));
  t = add(mul(t, x), all(1.0f / 6.0f));
  t = add(mul(t, x), all(0.5f));
  const __m256 series = add(mul(mul(t, x), x), x);
  const __m256 direct = _mm256_sub_ps(exp8(x), all(1.0f));
  return _mm256_blendv_ps(direct, series, _mm256_cmp_ps(x, all(-0.5f), _CMP_GT_OQ));
}

}  // namespace

QV_AVX2 void gelu_row(const float* x, float* out, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(x + i);
    const __m256 u = mul(mul(all(0.7978845608028654f), v), add(all(1.0f), mul(mul(all(0.044715f), v), v)));
    _mm256_storeu_ps(out + i, _mm256_div_ps(v, add(all(1.0f), exp8(mul(all(-2.0f), u)))));
  }
  for (; i < n; ++i) out[i] = gelu_tanh_approx(x[i]);
}

QV_AVX2 void elu_row(const float* x, float* out, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(x + i);
    const __m256 e = expm1_negative8(_mm256_min_ps(_mm256_setzero_ps(), v));
    _mm256_storeu_ps(out + i, _mm256_blendv_ps(e, v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ)));
  }
  for (; i < n; ++i) out[i] = elu_approx(x[i]);
}

}  // namespace qv::voice_native_sys::avx2
