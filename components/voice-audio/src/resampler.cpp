// qv/voice_audio/resampler.cpp - chunked conversion over libsoxr.
#include "qv/voice_audio/resampler.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qv::voice_audio {

using voice_core::Code;
using voice_core::VoiceError;

// Converts a mono float stream from one sample rate to another with libsoxr and hands the result
// to a sink. feed collects input in staged_ until a chunk is full, step runs that chunk through
// the converter, and flush pads the rest with silence to draw out the held tail. frames_in_ and
// frames_out_ count the current stream, so flush can cut its output to the right length; reset
// ends the stream and zeroes both. The converter handle belongs to this struct, whose destructor
// frees it.
struct ResamplerState::Converter {
  soxr_t handle = nullptr;
  ~Converter() {
    if (handle != nullptr) soxr_delete(handle);
  }
};

ResamplerState::ResamplerState(std::uint32_t rate_in, std::uint32_t rate_out)
    : rate_in_(rate_in), rate_out_(rate_out) {}
// The moves and the destructor are defaulted here, where Converter is a complete type, because
// deleting it through converter_ needs that.
ResamplerState::ResamplerState(ResamplerState&&) noexcept = default;
ResamplerState& ResamplerState::operator=(ResamplerState&&) noexcept = default;
ResamplerState::~ResamplerState() = default;

std::expected<ResamplerState, VoiceError> build_resampler(std::uint32_t rate_in, std::uint32_t rate_out) {
  if (rate_in == 0 || rate_out == 0) return std::unexpected(VoiceError(Code::InvalidInput, "sample_rate = 0"));
  ResamplerState state(rate_in, rate_out);
  // Equal rates need no converter, so converter_ stays null; reset tests for that before touching
  // the handle.
  if (rate_in == rate_out) return state;
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t handle = soxr_create(rate_in, rate_out, 1, &error, nullptr, &quality, &runtime);
  if (error != nullptr) {
    if (handle != nullptr) soxr_delete(handle);
    return std::unexpected(VoiceError(Code::InvalidInput, std::string("resampleo: ") + error));
  }
  state.converter_ = std::make_unique<ResamplerState::Converter>();
  state.converter_->handle = handle;
  state.staged_.reserve(kResampleChunkFrames);
  // libsoxr hands its output on in bursts (up to a few chunks' worth at once).
  const double ratio = static_cast<double>(rate_out) / static_cast<double>(rate_in);
  // At 24000 to 48000 Hz the ratio is 2, so the buffer holds eight chunks' length plus 256
  // samples.
  state.out_.resize(static_cast<std::size_t>(std::ceil(kResampleChunkFrames * ratio)) * 4 + 256);
  state.delay_ = 0;
  state.delay_left_ = state.delay_;
  return state;
}

void ResamplerState::step(std::uint64_t generation, const ResampleSink& sink, std::uint64_t limit) {
  const float* in = staged_.data();
  std::size_t in_left = staged_.size();
  staged_.clear();
  while (true) {
    std::size_t in_done = 0;
    std::size_t m = 0;
    const soxr_error_t error =
        soxr_process(converter_->handle, in, in_left, &in_done, out_.data(), out_.size(), &m);
    if (error != nullptr) m = 0;
    in += in_done;
    in_left -= in_done;
    const std::uint64_t d = std::min<std::uint64_t>(m, delay_left_);
    delay_left_ -= d;
    std::uint64_t e = m - d;
    // Cuts output at the limit: with 1990 frames out and a limit of 2000, a burst of 100 passes on
    // 10. The test before the subtraction keeps it from wrapping once the limit is reached.
    e = std::min<std::uint64_t>(e, limit > frames_out_ ? limit - frames_out_ : 0);
    frames_out_ += e;
    if (e > 0) sink(std::span<const float>(out_.data() + d, static_cast<std::size_t>(e)), generation);
    // A full output buffer means the converter still holds output for this chunk.
    if (error != nullptr || (m < out_.size() && in_left == 0) || (m == 0 && in_done == 0)) return;
  }
}

void ResamplerState::feed(std::span<const float> samples, std::uint64_t generation, const ResampleSink& sink) {
  if (pass_through()) {
    sink(samples, generation);
    return;
  }
  frames_in_ += samples.size();
  constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
  while (!samples.empty()) {
    const std::size_t room = kResampleChunkFrames - staged_.size();
    const std::size_t n = std::min(room, samples.size());
    staged_.insert(staged_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    samples = samples.subspan(n);
    // A partly filled chunk stays staged for the next feed or for flush.
    if (staged_.size() == kResampleChunkFrames) step(generation, sink, kNoLimit);
  }
}

void ResamplerState::flush(std::uint64_t generation, const ResampleSink& sink) {
  if (pass_through()) return;
  // The length the whole stream should have: 441 frames from 44100 to 48000 Hz give 480.
  const auto target = static_cast<std::uint64_t>(std::llround(
      static_cast<double>(frames_in_) * static_cast<double>(rate_out_) / static_cast<double>(rate_in_)));
  // The first round carries the staged remainder plus zeros, later rounds only zeros that push out
  // held output. The cap of 64 rounds ends the loop even if the converter yields nothing.
  for (int i = 0; i < 64 && frames_out_ < target; ++i) {
    staged_.resize(kResampleChunkFrames, 0.0F);
    step(generation, sink, target);
  }
  reset();
}

void ResamplerState::reset() {
  if (converter_) {
    soxr_clear(converter_->handle);
    delay_left_ = delay_;
  }
  staged_.clear();
  frames_in_ = 0;
  frames_out_ = 0;
}

}  // namespace qv::voice_audio
