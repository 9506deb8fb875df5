// qv/voice_dsp/stretcher.cpp - frame placement by waveform similarity and overlap-add.
#include "qv/voice_dsp/stretcher.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "sample_rates.hpp"

namespace qv::voice_dsp {
namespace {

// Changes the speed of speech without changing its pitch, by overlapping windowed frames taken
// from the input at one spacing and written at another. push buffers input and process places each
// frame near its nominal position, where it best matches the natural continuation of the previous
// one. Positions count from the start of the utterance, and offset_ is the position of the first
// sample still buffered. finish pads with zeros until the output has its exact length, then resets
// for the next utterance.
constexpr float kMinSpeed = 0.7F;
constexpr float kMaxSpeed = 1.5F;
constexpr std::uint64_t kCompactAbove = 4096;
constexpr std::size_t kPadBlock = 512;
constexpr float kLowestScore = -3.4028235e38F;

}  // namespace

std::expected<Stretcher, voice_core::VoiceError> Stretcher::create(std::uint32_t rate_hz, float speed) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput,
                                                  fmt::format("velocidad {} fuera de {}..{}", speed, kMinSpeed, kMaxSpeed)));
  }
  if (rate_hz < kMinRateHz || rate_hz > kMaxRateHz) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput,
                                                  fmt::format("frecuencia de muestreo no soportada: {}", rate_hz)));
  }
  Stretcher s;
  const auto frame_raw = static_cast<std::uint64_t>(static_cast<float>(rate_hz) * 26.0F / 1000.0F);
  // Rounding down to a multiple of 4 keeps the half-frame hop exact and even: 44100 Hz gives 1146,
  // then 1144.
  s.frame_ = frame_raw & ~std::uint64_t{3};
  s.window_.resize(s.frame_);
  for (std::uint64_t i = 0; i < s.frame_; ++i) {
    // The divisor is frame_, not frame_ - 1, so values half a frame apart add up to 1 and
    // overlapped frames keep their level.
    s.window_[i] = 0.5F - 0.5F * std::cos(static_cast<float>(i) * 6.2831855F / static_cast<float>(s.frame_));
  }
  s.hop_out_ = s.frame_ / 2;
  s.tolerance_ = frame_raw / 4;
  s.hop_in_ = static_cast<double>(s.frame_ / 2) * static_cast<double>(speed);
  s.accum_.assign(s.frame_, 0.0F);
  s.input_.reserve(8 * s.frame_);
  s.speed_ = speed;
  return s;
}

// Multiplying from the start, instead of adding rounded hops, keeps rounding errors from piling
// up.
std::int64_t Stretcher::nominal(std::uint64_t frame_number) const {
  return static_cast<std::int64_t>(std::round(hop_in_ * static_cast<double>(frame_number)));
}

// Both frames must lie wholly inside input_. The score is divided by the candidate's energy so
// that loudness alone does not win; the continuation's energy is the same for all candidates and
// can be left out. The small constant gives silence a score of 0 instead of a division by zero.
float Stretcher::similarity(std::uint64_t continuation, std::uint64_t candidate) const {
  const float* c = input_.data() + (continuation - offset_);
  const float* q = input_.data() + (candidate - offset_);
  float cross = 0.0F;
  float energy = 0.0F;
  for (std::uint64_t i = 0; i < frame_; i += 2) {
    cross += c[i] * q[i];
    energy += q[i] * q[i];
  }
  return cross / std::sqrt(1e-9F + energy);
}

void Stretcher::push(std::span<const float> block, const SampleSink& sink) {
  input_.insert(input_.end(), block.begin(), block.end());
  total_in_ += block.size();
  process(std::numeric_limits<std::uint64_t>::max(), sink);
}

void Stretcher::process(std::uint64_t target, const SampleSink& sink) {
  const auto tolerance = static_cast<std::int64_t>(tolerance_);
  while (emitted_ < target) {
    const std::uint64_t end = offset_ + input_.size();
    // The continuation frame is read in full by the search, so it must be buffered first.
    if (has_prev_ && end < prev_pos_ + hop_out_ + frame_) return;
    const std::int64_t nominal_pos = nominal(frames_done_);
    const std::int64_t hi = nominal_pos + tolerance;
    // Waits until even the latest candidate fits: at 24000 Hz the first frame needs 156 + 624 =
    // 780 samples.
    if (static_cast<std::uint64_t>(hi) + frame_ > end) return;

    std::uint64_t p = static_cast<std::uint64_t>(nominal_pos);
    if (has_prev_) {
      const std::uint64_t c = prev_pos_ + hop_out_;
      const auto lo = static_cast<std::int64_t>(
          std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(nominal_pos - tolerance, 0)), offset_));
      if (lo <= hi) {
        std::int64_t best = lo;
        float best_score = kLowestScore;
        // The coarse pass tries every second position; the neighbours it skipped are scored below.
        // On equal scores the earliest position stays.
        for (std::int64_t q = lo; q <= hi; q += 2) {
          const float score = similarity(c, static_cast<std::uint64_t>(q));
          if (score > best_score) {
            best_score = score;
            best = q;
          }
        }
        const std::int64_t left = std::max(lo, std::max<std::int64_t>(best - 1, 0));
        const std::int64_t right = std::min(hi, best + 1);
        p = static_cast<std::uint64_t>(best);
        best_score = similarity(c, p);
        const float left_score = similarity(c, static_cast<std::uint64_t>(left));
        if (left_score > best_score) {
          p = static_cast<std::uint64_t>(left);
          best_score = left_score;
        }
        if (similarity(c, static_cast<std::uint64_t>(right)) > best_score) p = static_cast<std::uint64_t>(right);
      } else {
        p = std::max(p, offset_);
      }
    }

    const float* x = input_.data() + (p - offset_);
    for (std::uint64_t i = 0; i < frame_; ++i) accum_[i] += x[i] * window_[i];
    // The first half of accum_ is complete, since the next frame starts one hop later. Only the
    // last hop is cut short, to hit the target.
    const std::uint64_t n = std::min(target - emitted_, hop_out_);
    sink(std::span<const float>(accum_.data(), n));
    emitted_ += n;
    std::copy(accum_.begin() + static_cast<std::ptrdiff_t>(hop_out_), accum_.end(), accum_.begin());
    std::fill(accum_.end() - static_cast<std::ptrdiff_t>(hop_out_), accum_.end(), 0.0F);
    has_prev_ = true;
    prev_pos_ = p;
    frames_done_ += 1;

    const auto next_low = static_cast<std::uint64_t>(std::max<std::int64_t>(nominal(frames_done_) - tolerance, 0));
    // The next round still needs the continuation of this frame and its own earliest candidate, so
    // nothing from the lower of the two onwards may go.
    const std::uint64_t keep = std::min(p + hop_out_, next_low);
    // Erasing moves the rest of the buffer, so it waits until more than 4096 samples can go.
    if (keep > offset_ + kCompactAbove) {
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(keep - offset_));
      offset_ = keep;
    }
  }
}

void Stretcher::finish(const SampleSink& sink) {
  const auto target =
      static_cast<std::uint64_t>(std::round(static_cast<double>(total_in_) / static_cast<double>(speed_)));
  // Bounds the padding: at 24000 Hz and speed 1, (312 + 2496) / 512 + 4 gives at most 9 blocks.
  // Empty input has target 0 and emits nothing.
  const std::uint64_t rounds = (static_cast<std::uint64_t>(hop_in_) + 4 * frame_) / kPadBlock + 4;
  for (std::uint64_t round = 0; round < rounds && emitted_ < target; ++round) {
    input_.insert(input_.end(), kPadBlock, 0.0F);
    process(target, sink);
  }
  reset();
}

void Stretcher::reset() {
  input_.clear();
  has_prev_ = false;
  offset_ = 0;
  frames_done_ = 0;
  total_in_ = 0;
  emitted_ = 0;
  // The half frame left here would otherwise be added to the start of the next utterance.
  std::fill(accum_.begin(), accum_.end(), 0.0F);
}

}  // namespace qv::voice_dsp
