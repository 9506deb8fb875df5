// qv/voice_native_sys/qvtts/noise_impl.hpp - the Gaussian noise that the flow head turns into a
// latent: MT19937 uniforms (24 bits each) shaped by a Box-Muller transform in blocks of 16.
// Lives on: the synthesis thread; one generator per synthesis call.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace qv::voice_native_sys::qvtts {

using NoiseGenerator = std::mt19937;

inline constexpr std::size_t kNoiseBlock = 16;

// Fills `out` (16 values or more) with normal values of standard deviation `sigma`. Every whole
// block of 16 is transformed in place; a tail shorter than a block is covered by 16 fresh draws
// into the last 16 places.
void draw_noise(NoiseGenerator& generator, std::span<float> out, float sigma);

}  // namespace qv::voice_native_sys::qvtts
