// qv/voice_runtime/reader/playback.hpp - the reader's synthesis ("voice-synth") and output
// ("voice-out") threads.
//
// Synthesis takes each `SpeakJob`, opens the utterance's own chunk queue towards the output and
// streams the engine's audio through the `PostChain` into it; a U+E001 in the text (a moderated
// word) becomes a 250 ms 1 kHz beep between separately synthesised pieces. The output plays the
// chunks as they come: it claims the `OutputArbiter` before the first audio (waiting while an
// action holds or awaits the output), plays at the reader volume (× 0.25118864 while an action
// ducks it), drains after the last chunk (failing after 2 s without progress or 120 s without
// an end), reports "speaking" start/end/skipped/failed and tells the planner `Done`. An audio
// device failure closes the output; the next utterance opens a new one.
//
// Lives on: the two named threads; every wait is on the injected clock (10 ms polls).
#pragma once

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_runtime/arbiter.hpp"
#include "qv/voice_runtime/engines/engine_pool.hpp"
#include "qv/voice_runtime/engines/post_chain.hpp"
#include "qv/voice_runtime/reader/reader_types.hpp"
#include "qv/voice_runtime/runtime/events.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace qv::voice_runtime {

inline constexpr char32_t kBeepMark = 0xE001;
inline constexpr std::int64_t kOutputPollMs = 10;
inline constexpr std::int64_t kStallMs = 2000;
inline constexpr std::int64_t kDrainLimitMs = 120000;

namespace chunk {
struct Audio {
  std::vector<float> samples;
  std::uint32_t rate = 0;
};
struct Done {
  SynthesisStats stats;
};
struct Failed {
  voice_core::VoiceError error;
};
}  // namespace chunk
using ChunkMsg = std::variant<chunk::Audio, chunk::Done, chunk::Failed>;

// The compute device of the engine that speaks an utterance, set once by synthesis.
class DeviceCell {
 public:
  void set(const voice_core::DeviceSpec& device);
  [[nodiscard]] std::optional<voice_core::DeviceSpec> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<voice_core::DeviceSpec> device_;
};

struct PlayRequest {
  SpeakJob job;
  async::QueueReceiver<ChunkMsg> chunks;
  std::shared_ptr<DeviceCell> device;
};

// The moderation beep: 1 kHz, 250 ms, −18 dBFS, 10 ms linear fades, at `rate` (8000 at least).
[[nodiscard]] std::vector<float> moderation_beep(std::uint32_t rate);

class ReaderSynth {
 public:
  ReaderSynth(std::shared_ptr<EnginePool> pool, VoiceStore voices, voice_core::Quality start_quality);

  // The thread body: returns when the job queue closes or the output thread has gone.
  void run(async::QueueReceiver<SpeakJob>& jobs, async::QueueSender<PlayRequest>& out);
  // One job's synthesis into its chunk queue (ends with Done or Failed).
  void synthesize(const SpeakJob& job, async::QueueSender<ChunkMsg>& chunks, DeviceCell& device);

  // How many post-processing chains were made: a kept chain serves the next utterance.
  [[nodiscard]] std::size_t chains_made() const { return chains_made_; }

 private:
  std::shared_ptr<EnginePool> pool_;
  VoiceStore voices_;
  voice_core::Quality start_quality_;
  std::optional<PostChain> chain_;
  std::size_t chains_made_ = 0;
};

struct ReaderOutputDeps {
  OutputFactory factory;
  std::shared_ptr<EventSink> sink;
  std::shared_ptr<ReaderShared> shared;
  async::QueueSender<ReaderMsg> inbox;
  async::Clock* clock = nullptr;
};

class ReaderOutput {
 public:
  explicit ReaderOutput(ReaderOutputDeps deps);

  // The thread body: returns when the synthesis thread has gone or the planner has.
  void run(async::QueueReceiver<PlayRequest>& requests);
  // Plays one utterance to its end; false when the planner has gone.
  bool play(PlayRequest& request);

 private:
  struct Outcome {
    SpeakingPhase phase = SpeakingPhase::End;
    std::optional<SynthesisStats> stats;
    std::optional<voice_core::VoiceError> error;
  };

  std::optional<voice_core::VoiceError> apply_volume();
  // False when the utterance was cancelled while waiting for the actions.
  bool claim_arbiter(const CancelToken& token);
  void release_arbiter();
  Outcome drain(const CancelToken& token, const SynthesisStats& stats);

  ReaderOutputDeps deps_;
  OutputHandle output_;
  float applied_volume_ = -1.0F;
};

}  // namespace qv::voice_runtime
