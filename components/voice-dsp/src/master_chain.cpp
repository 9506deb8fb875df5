// qv/voice_dsp/master_chain.cpp - filter coefficients and the per-sample stages.
#include "qv/voice_dsp/master_chain.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sample_rates.hpp"

namespace qv::voice_dsp {
namespace {

// Processes samples in place through high-pass, de-esser, compressor, gain and limiter, in that
// order; the gain alone has no switch. The constructor turns the checked settings into
// coefficients, and process carries filter memories, power envelopes and limiter state from block
// to block. With the limiter on the output lags the input, so call tail after the last block to
// collect what is still held, and reset before an unrelated signal.
constexpr float kEssThresholdDb = -30.0F;
constexpr float kEssMaxDb = 8.0F;
constexpr float kCompThresholdDb = -20.0F;
// Share of the excess that is removed: 12 dB over the threshold loses 8 dB, a 3:1 ratio.
constexpr float kCompSlope = 0.6666667F;
constexpr float kCompKneeDb = 6.0F;
constexpr float kFloorPower = 1e-12F;

// exp(-1 / (fs x T)) for a time in milliseconds.
float one_pole(float rate_hz, float milliseconds) { return std::exp(-1.0F / (rate_hz * milliseconds / 1000.0F)); }

// w is the cutoff in radians per sample and q_divisor is twice Q. Dividing by k makes the leading
// feedback coefficient 1, so it is not stored.
Biquad high_pass(float w, float q_divisor) {
  const float alpha = std::sin(w) / q_divisor;
  const float k = 1.0F + alpha;
  const float cos_w = std::cos(w);
  Biquad filter;
  filter.b0 = (1.0F + cos_w) / 2.0F / k;
  filter.b1 = -(1.0F + cos_w) / k;
  filter.b2 = filter.b0;
  filter.a1 = -2.0F * cos_w / k;
  filter.a2 = (1.0F - alpha) / k;
  return filter;
}

Biquad band_pass(float w) {
  const float alpha = std::sin(w) / 3.0F;
  const float k = 1.0F + alpha;
  Biquad filter;
  filter.b0 = alpha / k;
  filter.b1 = 0.0F;
  filter.b2 = -alpha / k;
  filter.a1 = -2.0F * std::cos(w) / k;
  filter.a2 = (1.0F - alpha) / k;
  return filter;
}

// The coefficient is the weight of the old envelope, so a smaller one follows the power faster.
float follow(float envelope, float power, float attack, float release) {
  const float c = power > envelope ? attack : release;
  return c * envelope + (1.0F - c) * power;
}

// The floor turns silence into -120 dB, where log10(0) would give minus infinity.
float power_db(float power) { return 10.0F * std::log10(std::max(power, kFloorPower)); }

}  // namespace

std::expected<MasterChain, voice_core::VoiceError> MasterChain::create(std::uint32_t rate_hz,
                                                                      const MasterConfig& config) {
  // NaN has to be refused here because std::clamp would let it through; finite gains out of range
  // are clamped later instead.
  if (rate_hz < kMinRateHz || rate_hz > kMaxRateHz || !std::isfinite(config.gain_db)) {
    return std::unexpected(
        voice_core::VoiceError(voice_core::Code::InvalidInput, "mastering: frecuencia o ganancia inválida"));
  }
  return MasterChain(static_cast<float>(rate_hz), config);
}

// The de-esser frequencies are capped below half the rate: at 8000 Hz they become 3200 and 3600
// Hz. gain_ reads gain_db_, so gain_db_ must be declared before it.
MasterChain::MasterChain(float fs, const MasterConfig& config)
    : limiter_(fs, one_pole(fs, 60.0F)),
      highpass_on_(config.highpass),
      deesser_on_(config.deesser),
      compressor_on_(config.compressor),
      limiter_on_(config.limiter),
      highpass_(high_pass(502.65485F / fs, 1.4142135F)),
      ess_split_(high_pass(std::min(fs * 0.5F * 0.8F, 4500.0F) * 6.2831855F / fs, 1.414F)),
      ess_detect_(band_pass(std::min(fs * 0.5F * 0.9F, 6500.0F) * 6.2831855F / fs)),
      ess_attack_(one_pole(fs, 1.0F)),
      ess_release_(one_pole(fs, 60.0F)),
      comp_attack_(one_pole(fs, 5.0F)),
      comp_release_(one_pole(fs, 80.0F)),
      gain_db_(std::clamp(config.gain_db, -20.0F, 20.0F)),
      gain_(std::pow(10.0F, gain_db_ / 20.0F)) {}

void MasterChain::process(std::span<float> block) {
  for (float& sample : block) {
    float x = sample;
    if (highpass_on_) x = highpass_.process(x);
    if (deesser_on_) {
      const float high = ess_split_.process(x);
      const float detected = ess_detect_.process(x);
      ess_env_ = follow(ess_env_, detected * detected, ess_attack_, ess_release_);
      const float reduction = std::clamp((power_db(ess_env_) - kEssThresholdDb) * 0.75F, 0.0F, kEssMaxDb);
      // Only the split-off high part is scaled, and without a reduction x stays bit-exact.
      if (reduction > 0.0F) x = (x - high) + high * std::pow(10.0F, -reduction / 20.0F);
    }
    if (compressor_on_) {
      comp_env_ = follow(comp_env_, x * x, comp_attack_, comp_release_);
      const float over = power_db(comp_env_) - kCompThresholdDb;
      if (over > -kCompKneeDb / 2.0F) {
        // The quadratic knee joins the straight line smoothly: at 3 dB over, both give a 2 dB cut,
        // and at the threshold itself the cut is 0.5 dB.
        const float reduction = over >= kCompKneeDb / 2.0F
                                    ? over * kCompSlope
                                    : kCompSlope * (over + kCompKneeDb / 2.0F) * (over + kCompKneeDb / 2.0F) /
                                          (2.0F * kCompKneeDb);
        if (reduction > 0.0F) x *= std::pow(10.0F, -reduction / 20.0F);
      }
    }
    x *= gain_;
    if (limiter_on_) x = limiter_.process(x);
    sample = x;
  }
}

void MasterChain::tail(const SampleSink& sink) {
  if (!limiter_on_ || limiter_.lookahead() <= 1) return;
  // Feeding lookahead - 1 zeros drives out the held samples. The early return keeps this size from
  // wrapping at 0.
  std::vector<float> released(limiter_.lookahead() - 1);
  for (float& sample : released) sample = limiter_.process(0.0F);
  sink(released);
}

void MasterChain::reset() {
  for (Biquad* filter : {&highpass_, &ess_split_, &ess_detect_}) {
    filter->z1 = 0.0F;
    filter->z2 = 0.0F;
  }
  ess_env_ = 0.0F;
  comp_env_ = 0.0F;
  limiter_.reset();
}

}  // namespace qv::voice_dsp
