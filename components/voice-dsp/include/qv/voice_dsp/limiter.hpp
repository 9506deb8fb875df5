// qv/voice_dsp/limiter.hpp - a look-ahead peak limiter with a ceiling of -1.5 dBFS.
//
// Each sample's needed gain enters a sliding minimum over the look-ahead window L (5 ms), whose
// moving average is smoothed (instant attack, 60 ms release) and applied to the input delayed by
// L - 1 samples, so a peak is turned down before it arrives. Output never exceeds the ceiling.
// Constant work per sample: the minimum is a monotonic queue in a fixed ring, the average a
// running sum.
// Lives on: the thread that synthesises (one per chain).
#pragma once

#include <cstdint>
#include <vector>

namespace qv::voice_dsp {

class Limiter {
 public:
  static constexpr float kCeiling = 0.8413951F;  // 10^(-1.5 / 20)

  Limiter(float rate_hz, float release_coefficient);

  [[nodiscard]] float process(float x);
  void reset();

  [[nodiscard]] std::uint64_t lookahead() const { return lookahead_; }
  // The lowest smoothed gain since the start or the last reset.
  [[nodiscard]] float min_gain() const { return min_gain_; }

 private:
  struct Candidate {
    std::uint64_t index;
    float gain;
  };

  std::uint64_t lookahead_;
  float release_;
  std::vector<Candidate> ring_;  // the sliding-minimum queue, L + 1 slots
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  std::vector<float> gains_;
  double gain_sum_ = 0.0;
  std::vector<float> delay_;
  std::uint64_t write_pos_ = 0;
  std::uint64_t count_ = 0;
  float gain_ = 1.0F;
  float min_gain_ = 1.0F;
};

}  // namespace qv::voice_dsp
