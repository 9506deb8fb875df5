// qv/voice_native_sys/fast_math_impl.hpp - exp, expm1 and the tanh GELU without calls into the C
// library, for the GELU and ELU rows of both kernel sets (kernels/unary_avx2.cpp runs the same
// operations on eight lanes).
//
// exp: Cody-Waite reduction by ln 2 and the degree-6 polynomial of the Cephes library, about
// 1 ulp on [-87, 88] (inputs are held to that range: below it the result is about 1e-38, above
// it about 1.7e38). expm1 of a negative value: the Taylor series below 0.5 in magnitude, where
// exp - 1 would cancel, exp - 1 above; a few ulp. GELU: 0.5 x (1 + tanh u) is x / (1 + e^(-2u)).
#pragma once

#include <bit>
#include <cstdint>

namespace qv::voice_native_sys {

[[nodiscard]] inline float exp_approx(float x) {
  x = x < -87.0f ? -87.0f : x;
  x = x > 88.0f ? 88.0f : x;
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding and taking it away rounds to an integer
  const float n = (x * 1.44269504088896341f + kRound) - kRound;
  float r = x - n * 0.693359375f;
  r = r - n * -2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  p = p * (r * r) + r + 1.0f;
  const std::int32_t e = static_cast<std::int32_t>(n) + 127;
  return p * std::bit_cast<float>(static_cast<std::uint32_t>(e) << 23);
}

// e^x - 1 for x <= 0.
[[nodiscard]] inline float expm1_negative(float x) {
  float t = 1.0f / 362880.0f;
  t = t * x + 1.0f / 40320.0f;
  t = t * x + 1.0f / 5040.0f;
  t = t * x + 1.0f / 720.0f;
  t = t * x + 1.0f / 120.0f;
  t = t * x + 1.0f / 24.0f;
  t = t * x + 1.0f / 6.0f;
  t = t * x + 0.5f;
  const float series = (t * x) * x + x;
  const float direct = exp_approx(x) - 1.0f;
  return x > -0.5f ? series : direct;
}

[[nodiscard]] inline float elu_approx(float x) { return x > 0.0f ? x : expm1_negative(0.0f < x ? 0.0f : x); }

[[nodiscard]] inline float gelu_tanh_approx(float x) {
  constexpr float kSqrt2OverPi = 0.7978845608028654f;
  const float u = (kSqrt2OverPi * x) * (1.0f + (0.044715f * x) * x);
  return x / (1.0f + exp_approx(-2.0f * u));
}

}  // namespace qv::voice_native_sys
