// qv/voice_dsp/limiter.cpp - sliding minimum, moving average, smoothing and the delay line.
#include "qv/voice_dsp/limiter.hpp"

#include <algorithm>
#include <cmath>

namespace qv::voice_dsp {

// Computes one gain per input sample and applies it to an older sample from the delay line. The
// gain and delay rings both hold one window and advance together, so reset must restore all state
// at once. The sum starts at the window length because the stored gains start at 1.
Limiter::Limiter(float rate_hz, float release_coefficient)
    : lookahead_(std::max<std::uint64_t>(static_cast<std::uint64_t>(rate_hz * 5.0F / 1000.0F), 1)),
      release_(release_coefficient),
      ring_(lookahead_ + 1),
      gains_(lookahead_, 1.0F),
      gain_sum_(static_cast<double>(lookahead_)),
      delay_(lookahead_, 0.0F) {}

float Limiter::process(float x) {
  const float a = std::fabs(x);
  const float needed = a > kCeiling ? kCeiling / a : 1.0F;
  const std::size_t slots = ring_.size();

  while (queued_ > 0 && ring_[(head_ + queued_ - 1) % slots].gain >= needed) --queued_;
  // The loop above removed gains no lower than this one, so the head holds the window's minimum.
  ring_[(head_ + queued_) % slots] = Candidate{count_, needed};
  ++queued_;
  // The guard keeps the unsigned subtraction from wrapping during the first window.
  const std::uint64_t start = count_ >= lookahead_ - 1 ? count_ - (lookahead_ - 1) : 0;
  while (queued_ > 0 && ring_[head_].index < start) {
    head_ = (head_ + 1) % slots;
    --queued_;
  }
  const float window_min = queued_ > 0 ? ring_[head_].gain : 1.0F;

  const std::uint64_t slot = count_ % lookahead_;
  gain_sum_ += static_cast<double>(window_min) - static_cast<double>(gains_[slot]);
  gains_[slot] = window_min;
  const auto average = static_cast<float>(gain_sum_ / static_cast<double>(lookahead_));
  gain_ = gain_ > average ? average : gain_ * release_ + average * (1.0F - release_);
  min_gain_ = std::fmin(min_gain_, gain_);

  delay_[write_pos_] = x;
  write_pos_ = (write_pos_ + 1) % lookahead_;
  // After the advance this slot holds the oldest sample: at 24 kHz the window is 120, the delay
  // 119.
  const float delayed = delay_[write_pos_];
  ++count_;
  return std::clamp(delayed * gain_, -kCeiling, kCeiling);
}

void Limiter::reset() {
  head_ = 0;
  queued_ = 0;
  std::fill(gains_.begin(), gains_.end(), 1.0F);
  gain_sum_ = static_cast<double>(lookahead_);
  std::fill(delay_.begin(), delay_.end(), 0.0F);
  write_pos_ = 0;
  count_ = 0;
  gain_ = 1.0F;
  min_gain_ = 1.0F;
}

}  // namespace qv::voice_dsp
