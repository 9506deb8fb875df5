// qv/voice_core/synth_options.hpp - the options handed to every synthesis.
//
// An absent seed draws a random one; an absent temperature takes the engine's. `speed` is 1.0
// when the stored settings have none.
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <optional>

namespace qv::voice_core {

struct SynthOptions {
  std::optional<std::uint64_t> seed;
  std::optional<float> temperature;
  float speed = 1.0F;

  friend bool operator==(const SynthOptions&, const SynthOptions&) = default;
};

}  // namespace qv::voice_core
