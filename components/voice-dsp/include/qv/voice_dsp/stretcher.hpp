// qv/voice_dsp/stretcher.hpp - reading speed without a change of pitch.
//
// Overlap-add of Hann-windowed frames of 26 ms (a multiple of 4 samples: 624 at 24 kHz), placed
// half a frame apart in the output and about half a frame times the speed apart in the input;
// each frame's input position is searched around its nominal place for the best waveform match
// with the continuation of the previous frame. Speed 1.5 gives two thirds of the samples, 0.7
// about 43 % more. Input is pushed block by block; `finish` delivers the rest (total input over
// speed, rounded) and resets for the next utterance.
// Lives on: the thread that synthesises (one per chain; not shared).
// Errors: qv::voice_core::VoiceError (InvalidInput) from `create`.
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_dsp/sample_sink.hpp"

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <vector>

namespace qv::voice_dsp {

class Stretcher {
 public:
  // InvalidInput "velocidad <s> fuera de 0.7..1.5" (checked first) or "frecuencia de muestreo no
  // soportada: <rate>" outside 8000..192000 Hz.
  [[nodiscard]] static std::expected<Stretcher, voice_core::VoiceError> create(std::uint32_t rate_hz, float speed);

  // Appends the block and delivers every output hop it completes.
  void push(std::span<const float> block, const SampleSink& sink);
  // Places frames while the input suffices, until `emitted` reaches `target`.
  void process(std::uint64_t target, const SampleSink& sink);
  // Delivers the remaining output (zero-padding the input as needed), then resets.
  void finish(const SampleSink& sink);
  // Forgets all input and output; the window and the parameters stay.
  void reset();

  [[nodiscard]] std::uint64_t frame() const { return frame_; }
  [[nodiscard]] float speed() const { return speed_; }

 private:
  Stretcher() = default;
  [[nodiscard]] float similarity(std::uint64_t continuation, std::uint64_t candidate) const;
  [[nodiscard]] std::int64_t nominal(std::uint64_t frame_number) const;

  bool has_prev_ = false;
  std::uint64_t prev_pos_ = 0;
  std::vector<float> window_;
  std::vector<float> input_;
  std::vector<float> accum_;
  std::uint64_t frame_ = 0;
  std::uint64_t hop_out_ = 0;
  std::uint64_t tolerance_ = 0;
  double hop_in_ = 0.0;
  std::uint64_t offset_ = 0;
  std::uint64_t frames_done_ = 0;
  std::uint64_t total_in_ = 0;
  std::uint64_t emitted_ = 0;
  float speed_ = 1.0F;
};

}  // namespace qv::voice_dsp
