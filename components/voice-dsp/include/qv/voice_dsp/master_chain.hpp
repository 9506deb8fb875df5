// qv/voice_dsp/master_chain.hpp - the mastering stages applied to synthesised speech.
//
// In this order, each when enabled: an 80 Hz high-pass; a de-esser that turns down only the band
// above min(0.4 x rate, 4500 Hz) when the energy near min(0.45 x rate, 6500 Hz) rises above
// -30 dB (at most 8 dB); a compressor (threshold -20 dB, ratio 3, 6 dB knee); the make-up gain
// (always applied); and the look-ahead `Limiter`. Samples are rewritten in place; `tail`
// releases the limiter's delayed samples at the end of an utterance, `reset` readies the chain
// for the next one.
// Lives on: the thread that synthesises (one per chain; not shared).
// Errors: qv::voice_core::VoiceError (InvalidInput) from `create`.
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_dsp/limiter.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_dsp/sample_sink.hpp"

#include <cstdint>
#include <expected>
#include <span>

namespace qv::voice_dsp {

// Transposed direct form II with a0 = 1.
struct Biquad {
  float b0 = 1.0F;
  float b1 = 0.0F;
  float b2 = 0.0F;
  float a1 = 0.0F;
  float a2 = 0.0F;
  float z1 = 0.0F;
  float z2 = 0.0F;

  [[nodiscard]] float process(float x) {
    const float y = b0 * x + z1;
    z1 = z2 + b1 * x - a1 * y;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

class MasterChain {
 public:
  // InvalidInput "mastering: frecuencia o ganancia inválida" for a rate outside 8000..192000 Hz
  // or a gain that is not finite.
  [[nodiscard]] static std::expected<MasterChain, voice_core::VoiceError> create(std::uint32_t rate_hz,
                                                                                const MasterConfig& config);

  void process(std::span<float> block);
  // With the limiter on, L - 1 zeros through the limiter alone, handed to the sink.
  void tail(const SampleSink& sink);
  void reset();

  [[nodiscard]] float gain() const { return gain_; }
  [[nodiscard]] const Limiter& limiter() const { return limiter_; }

 private:
  MasterChain(float rate_hz, const MasterConfig& config);

  Limiter limiter_;
  bool highpass_on_;
  bool deesser_on_;
  bool compressor_on_;
  bool limiter_on_;
  Biquad highpass_;
  Biquad ess_split_;
  Biquad ess_detect_;
  float ess_env_ = 0.0F;
  float ess_attack_;
  float ess_release_;
  float comp_env_ = 0.0F;
  float comp_attack_;
  float comp_release_;
  float gain_db_;
  float gain_;
};

}  // namespace qv::voice_dsp
