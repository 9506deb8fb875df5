// qv/voice_audio/resampler.hpp - converts mono audio from one sample rate to another.
//
// Input is gathered into fixed chunks of 480 frames and each whole chunk goes through libsoxr;
// leading output frames that carry no signal yet (the converter's output delay) are cut from the
// front of every utterance, and `flush` pushes out the tail so that a stretch of input between
// two flushes yields exactly round(frames_in × rate_out ÷ rate_in) frames. libsoxr aligns its
// output itself (what it reports as delay is audio it holds back, not leading silence), so its
// output delay is 0 and nothing of the signal is cut. Equal rates make a pass-through state. Feeding
// and flushing allocate nothing once the state is built.
// Lives on: the thread that owns the state (the playback thread); never shared.
// Errors: qv::voice_core::VoiceError (building only).
#pragma once

#include "qv/voice_core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qv::voice_audio {

inline constexpr std::size_t kResampleChunkFrames = 480;

// Receives each output piece with the generation it belongs to.
using ResampleSink = std::function<void(std::span<const float> samples, std::uint64_t generation)>;

class ResamplerState {
 public:
  ResamplerState(ResamplerState&&) noexcept;
  ResamplerState& operator=(ResamplerState&&) noexcept;
  ~ResamplerState();

  [[nodiscard]] std::uint32_t rate_in() const { return rate_in_; }
  [[nodiscard]] std::uint32_t rate_out() const { return rate_out_; }
  [[nodiscard]] bool pass_through() const { return converter_ == nullptr; }

  // Hands on the output of every whole chunk; a pass-through state hands on `samples` itself.
  void feed(std::span<const float> samples, std::uint64_t generation, const ResampleSink& sink);
  // Hands on the tail (zero-filled chunks cut at the exact length), then starts afresh.
  void flush(std::uint64_t generation, const ResampleSink& sink);
  // Drops what the state holds; nothing is handed on.
  void reset();

 private:
  friend std::expected<ResamplerState, voice_core::VoiceError> build_resampler(std::uint32_t,
                                                                              std::uint32_t);
  struct Converter;
  ResamplerState(std::uint32_t rate_in, std::uint32_t rate_out);

  void step(std::uint64_t generation, const ResampleSink& sink, std::uint64_t limit);

  std::vector<float> staged_;
  std::vector<float> out_;
  std::unique_ptr<Converter> converter_;
  std::uint64_t delay_ = 0;
  std::uint64_t delay_left_ = 0;
  std::uint64_t frames_in_ = 0;
  std::uint64_t frames_out_ = 0;
  std::uint32_t rate_in_ = 0;
  std::uint32_t rate_out_ = 0;
};

// Rate 0 on either side: InvalidInput "sample_rate = 0"; a refused converter: InvalidInput
// "resampleo: <text>".
[[nodiscard]] std::expected<ResamplerState, voice_core::VoiceError> build_resampler(std::uint32_t rate_in,
                                                                                   std::uint32_t rate_out);

}  // namespace qv::voice_audio
