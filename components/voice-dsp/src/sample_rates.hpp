// sample_rates.hpp - the sample rates the voice effects take.
//
// Lives on: any thread (constants).
#pragma once

#include <cstdint>

namespace qv::voice_dsp {

inline constexpr std::uint32_t kMinRateHz = 8000;
inline constexpr std::uint32_t kMaxRateHz = 192000;

}  // namespace qv::voice_dsp
