// qv/testing/speech_model_impl.hpp - pieces shared by the synthetic model writers.
#pragma once

#include <cstdint>
#include <string_view>

#include "qv/testing/gguf_writer.hpp"
#include "qv/testing/speech_model.hpp"

namespace qv::testing {

// A small deterministic generator (splitmix64), seeded from a seed and a name.
class SyntheticRng {
 public:
  SyntheticRng(std::uint64_t seed, std::string_view name);
  // Uniform in [-1, 1).
  float next_signed();

 private:
  std::uint64_t state_;
};

// Adds the hyperparameter, text, generation and vocabulary keys in their table order.
void add_model_keys(GgufWriter& writer, const ModelOptions& options);

}  // namespace qv::testing
