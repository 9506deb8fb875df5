// qv/voice_runtime/engines/post_chain.hpp - what happens to synthesised speech before it is heard.
//
// `PostChain` applies the speaking speed (a pitch-keeping stretch, left out within 0.01 of 1.0)
// and the preset's mastering to an utterance's blocks as the engine yields them, then flushes
// both at the end; after `finish` it is ready for the next utterance of the same rate, speed and
// mastering (`serves` tells whether a kept chain fits a new one). `CappedSink` sits behind it:
// it stops synthesis when the cancel flag is set or when the utterance has delivered its limit of
// samples, collects what it passed and forwards it downstream.
//
//   auto chain = PostChain::create(1.25F, 24000, std::nullopt);
//   CappedSink sink(flag, 15 * 24000, forward);
//   engine.synthesize(text, voice, options, [&](auto block) { return chain->process(block, sink.as_sink()); });
//   chain->finish(sink.as_sink());
//
// Lives on: the synthesising thread (one chain per thread; not shared).
// Errors: qv::voice_core::VoiceError (InvalidInput) from `create`.
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_dsp/master_chain.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_dsp/stretcher.hpp"
#include "qv/voice_engine/tts_engine.hpp"
#include "qv/voice_runtime/cancel_flag.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace qv::voice_runtime {

// The speed a chain runs at: 0.7..1.5, and 1.0 for a value that is not finite.
[[nodiscard]] float clamp_speech_speed(float speed);

class PostChain {
 public:
  // InvalidInput "frecuencia de muestreo no soportada: {}" when a stretch is needed at a rate
  // outside 8000..192000 Hz; the mastering chain's own error for settings it refuses.
  [[nodiscard]] static std::expected<PostChain, voice_core::VoiceError> create(
      float speed, std::uint32_t rate_hz, const std::optional<voice_dsp::MasterConfig>& master);

  // Feeds one engine block; the sink's answer (true when nothing was handed on).
  [[nodiscard]] bool process(std::span<const float> block, const voice_engine::ChunkSink& sink);
  // Flushes the stretch and the mastering tail; false when the sink stopped.
  [[nodiscard]] bool finish(const voice_engine::ChunkSink& sink);

  // Whether this chain serves an utterance with these settings unchanged.
  [[nodiscard]] bool serves(float speed, std::uint32_t rate_hz, const std::optional<voice_dsp::MasterConfig>& master) const;

  [[nodiscard]] float speed() const { return speed_; }
  // The stretch window in samples; none without a stretch stage.
  [[nodiscard]] std::optional<std::uint64_t> window() const;

 private:
  PostChain() = default;
  [[nodiscard]] bool hand_on(const voice_engine::ChunkSink& sink);

  float speed_ = 1.0F;
  std::uint32_t rate_hz_ = 0;
  std::optional<voice_dsp::MasterConfig> master_config_;
  std::optional<voice_dsp::Stretcher> stretch_;
  std::optional<voice_dsp::MasterChain> master_;
  std::vector<float> out_;
};

class CappedSink {
 public:
  // `downstream` may be empty: the sink then only collects.
  CappedSink(CancelFlag cancel, std::size_t limit, voice_engine::ChunkSink downstream = {});

  [[nodiscard]] bool operator()(std::span<const float> block);
  // A sink that forwards to this one; valid while this object lives.
  [[nodiscard]] voice_engine::ChunkSink as_sink();

  [[nodiscard]] bool limit_reached() const { return limit_reached_; }
  [[nodiscard]] const std::vector<float>& collected() const { return collected_; }
  [[nodiscard]] std::vector<float> take_collected() { return std::move(collected_); }

 private:
  CancelFlag cancel_;
  std::size_t limit_;
  voice_engine::ChunkSink downstream_;
  std::vector<float> collected_;
  bool limit_reached_ = false;
};

}  // namespace qv::voice_runtime
