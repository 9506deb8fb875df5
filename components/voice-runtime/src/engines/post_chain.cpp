// qv/voice_runtime/engines/post_chain.cpp - stretch, mastering and the capped consumer.
#include "qv/voice_runtime/engines/post_chain.hpp"

#include <algorithm>
#include <cmath>

namespace qv::voice_runtime {
namespace {

// Carries synthesized audio through an optional time stretch and then optional mastering to a
// consumer. PostChain::create builds just the stages needed, process runs each block through them,
// and finish drains what they still hold. CappedSink can stand as the consumer, collecting samples
// up to a limit and forwarding them. A sink that returns false asks the producer to stop, and that
// answer is passed back up.
constexpr std::size_t kOutputRoom = 8192;

}  // namespace

float clamp_speech_speed(float speed) {
  // Tested first because clamp would let NaN through. Infinity also gives 1.0, not the upper
  // bound.
  if (!std::isfinite(speed)) {
    return 1.0F;
  }
  return std::clamp(speed, 0.7F, 1.5F);
}

std::expected<PostChain, voice_core::VoiceError> PostChain::create(float speed, std::uint32_t rate_hz,
                                                                   const std::optional<voice_dsp::MasterConfig>& master) {
  PostChain chain;
  chain.speed_ = clamp_speech_speed(speed);
  chain.rate_hz_ = rate_hz;
  chain.master_config_ = master;
  // Speeds within 0.01 of normal get no stretcher: 1.005 plays unstretched, 1.02 is stretched.
  if (std::fabs(chain.speed_ - 1.0F) >= 0.01F) {
    auto stretch = voice_dsp::Stretcher::create(rate_hz, chain.speed_);
    if (!stretch) {
      return std::unexpected(stretch.error());
    }
    chain.stretch_.emplace(std::move(*stretch));
  }
  if (master) {
    auto mastering = voice_dsp::MasterChain::create(rate_hz, *master);
    if (!mastering) {
      return std::unexpected(mastering.error());
    }
    chain.master_.emplace(std::move(*mastering));
  }
  chain.out_.reserve(kOutputRoom);
  return chain;
}

bool PostChain::serves(float speed, std::uint32_t rate_hz, const std::optional<voice_dsp::MasterConfig>& master) const {
  // Compares clamped speeds, so a request for 3.0 matches a chain built at 1.5.
  return speed_ == clamp_speech_speed(speed) && rate_hz_ == rate_hz && master_config_ == master;
}

std::optional<std::uint64_t> PostChain::window() const {
  if (!stretch_) {
    return std::nullopt;
  }
  return stretch_->frame();
}

bool PostChain::hand_on(const voice_engine::ChunkSink& sink) {
  if (master_) {
    master_->process(out_);
  }
  // An empty result counts as accepted and the sink is not called, since a stage may still be
  // holding the samples back.
  return out_.empty() || sink(out_);
}

bool PostChain::process(std::span<const float> block, const voice_engine::ChunkSink& sink) {
  if (!stretch_ && !master_) {
    return sink(block);
  }
  out_.clear();
  if (stretch_) {
    // Gathers the hops so that the sink is called at most once per block.
    stretch_->push(block, [this](std::span<const float> hop) { out_.insert(out_.end(), hop.begin(), hop.end()); });
  } else {
    out_.assign(block.begin(), block.end());
  }
  return hand_on(sink);
}

bool PostChain::finish(const voice_engine::ChunkSink& sink) {
  out_.clear();
  if (stretch_) {
    stretch_->finish([this](std::span<const float> hop) { out_.insert(out_.end(), hop.begin(), hop.end()); });
  }
  if (!master_) {
    return out_.empty() || sink(out_);
  }
  // The stretcher's remainder has to pass through mastering before the mastering tail is taken, or
  // the end would be out of order.
  const bool accepted = hand_on(sink);
  std::vector<float> tail;
  master_->tail([&tail](std::span<const float> released) { tail.assign(released.begin(), released.end()); });
  // Comes before the early return, so the reset also happens when the sink has refused the audio.
  master_->reset();
  if (!accepted) {
    return false;
  }
  return tail.empty() || sink(tail);
}

CappedSink::CappedSink(CancelFlag cancel, std::size_t limit, voice_engine::ChunkSink downstream)
    : cancel_(std::move(cancel)), limit_(limit), downstream_(std::move(downstream)) {}

bool CappedSink::operator()(std::span<const float> block) {
  if (cancel_.cancelled()) {
    return false;
  }
  // The comparison avoids unsigned wrap-around. With a limit of 100, 90 collected and a block of
  // 20, take is 10 and the call then reports the limit.
  const std::size_t room = limit_ > collected_.size() ? limit_ - collected_.size() : 0;
  const std::size_t take = std::min(room, block.size());
  collected_.insert(collected_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  // Samples are collected before they are forwarded, so a block refused downstream is still in
  // collected_.
  if (take > 0 && downstream_ && !downstream_(block.first(take))) {
    return false;
  }
  if (collected_.size() < limit_) {
    return true;
  }
  // Set on this path alone, which tells a full sink from a cancelled or refused one, as all three
  // return false.
  limit_reached_ = true;
  return false;
}

voice_engine::ChunkSink CappedSink::as_sink() {
  // Captures this, so the CappedSink must stay in place for as long as the returned sink is used.
  return [this](std::span<const float> block) { return (*this)(block); };
}

}  // namespace qv::voice_runtime
