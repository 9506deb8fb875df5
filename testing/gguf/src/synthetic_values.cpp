// qv/testing/synthetic_values.cpp - deterministic tensor values for synthetic model files.
#include <cmath>

#include "speech_model_impl.hpp"

namespace qv::testing {

// Derives tensor contents from a seed and the tensor's name, so equal inputs repeat the same
// values. The constructor turns both into a start state, next_signed steps and scrambles it into a
// float, and tensor_values shapes that stream by init kind.
SyntheticRng::SyntheticRng(std::uint64_t seed, std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a of the name
  for (char c : name) {
    // Without the cast, bytes above 127 would sign-extend where char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  state_ = seed * 0x9e3779b97f4a7c15ull ^ h;
}

float SyntheticRng::next_signed() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // 24 random bits mapped to [-1, 1).
  return static_cast<float>(z >> 40) * 0x1p-23f - 1.0f;
}

std::vector<float> tensor_values(std::uint64_t seed, const TensorSpec& spec) {
  std::int64_t n = 1;
  for (std::int64_t d : spec.ne) n *= d;
  std::vector<float> v(static_cast<std::size_t>(n));
  SyntheticRng rng(seed, spec.name);
  switch (spec.init) {
    case TensorInit::Matrix: {
      // Uniform in +-a has variance a^2 / 3.
      const float a = spec.gain * std::sqrt(3.0f / static_cast<float>(spec.fan_in));
      // The variance becomes gain^2 / fan_in: gain 1 and fan_in 12 give a = 0.5 and variance 1/12.
      for (float& x : v) x = a * rng.next_signed();
      break;
    }
    case TensorInit::NearOne:
      for (float& x : v) x = 1.0f + spec.gain * rng.next_signed();
      break;
    case TensorInit::Small:
      for (float& x : v) x = spec.gain * rng.next_signed();
      break;
    case TensorInit::Constant:
      for (float& x : v) x = spec.gain;
      break;
    case TensorInit::Freqs:
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Falls geometrically from 1; four elements give 1, 0.1, 0.01, 0.001.
        v[i] = std::exp(-std::log(10000.0f) * static_cast<float>(i) / static_cast<float>(v.size()));
      }
      break;
  }
  return v;
}

}  // namespace qv::testing
