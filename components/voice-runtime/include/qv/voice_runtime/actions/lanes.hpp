// qv/voice_runtime/actions/lanes.hpp - the four threads of the actions pipeline and what they share.
//
// "voice-act-fast" plans every request and answers from the prepared store when it can, else
// forwards to the synth lane; "voice-act-synth" serves queue A (requests) before queue B
// (background prerendering, only while the reader is silent), synthesising at most 15 s per text;
// "voice-act-out" takes the output from the reader by the request's policy (duck at once;
// interrupt the reader; wait, turning into a duck after 3 s) and plays; "voice-act-ev" hands
// every answer to the listeners and then the event sink, one failing receiver never stopping the
// others.
//
// Lives on: the four named threads; every wait is on the injected clock.
#pragma once

#include "qv/voice_runtime/actions/actions_shared.hpp"

#include <expected>
#include <optional>

namespace qv::voice_runtime {

inline constexpr std::uint64_t kMaxActionAudioSeconds = 15;
inline constexpr std::int64_t kQueueBPollMs = 50;
inline constexpr std::int64_t kStreamPollMs = 2;
inline constexpr std::int64_t kWaitToDuckSeconds = 2;  // a wait whose whole seconds exceed this ducks

[[nodiscard]] voice_core::Lang resolve_action_lang(ActionsShared& shared, std::optional<voice_core::Lang> lang);
[[nodiscard]] std::expected<voice_core::Quality, ActionError> ensure_model_downloaded(ActionsShared& shared,
                                                                                     voice_core::Lang lang);
[[nodiscard]] std::expected<SpeakPlan, ActionError> plan_speak(ActionsShared& shared, const ActionText& text);
void complete_prepared_ticket(ActionsShared& shared, std::uint64_t ticket, const CancelFlag& flag,
                              std::expected<PreparedAudio, ActionError> result,
                              std::chrono::steady_clock::time_point requested, bool announce);
// A Prepare job taken up by a lane: its plan and the instant the lane took it.
struct PrepareStart {
  SpeakPlan plan;
  std::chrono::steady_clock::time_point requested;
};
// Takes up a Prepare job; none when the job was cancelled or its planning failed (the ticket is
// then completed with the failure).
[[nodiscard]] std::optional<PrepareStart> start_prepare_job(ActionsShared& shared, const fast_job::Prepare& job);
// WARN "voice.actions.warm_failed" and an EngineFailed answer (ticket 0).
void report_warm_failure(ActionsShared& shared, voice_core::Lang lang, const ActionError& error);
// The reader's engine: the preset in force, else the default language at the configured quality.
[[nodiscard]] EngineKey reader_engine_key(ActionsShared& shared);

struct SynthesizedAction {
  SharedSamples samples;
  std::uint32_t rate = 0;
  bool cut = false;
};
// Synthesises a plan through its post chain, at most 15 s; blocks go to `chunks` when given.
[[nodiscard]] std::expected<SynthesizedAction, ActionError> synthesize_action(
    ActionsShared& shared, const SpeakPlan& plan, const CancelFlag& flag, async::QueueSender<StreamChunk>* chunks);

void act_fast_worker(ActionsShared& shared, async::QueueReceiver<FastJob>& jobs);
void action_synth_loop(ActionsShared& shared);
void action_event_dispatch(ActionsShared& shared, async::QueueReceiver<ActionAnswer>& answers);

// How one Play or Stream job ended.
struct PlayOutcome {
  enum class Kind : std::uint8_t { Done, Cancelled, Failed };
  Kind kind = Kind::Done;
  std::optional<ActionError> error;
};

class ActionOutputLane {
 public:
  ActionOutputLane(ActionsShared& shared, OutputFactory factory);

  void run(async::QueueReceiver<OutputJob>& jobs);
  void handle(OutputJob& job);

 private:
  struct Playback;
  [[nodiscard]] std::optional<voice_core::VoiceError> ensure_output();
  [[nodiscard]] bool acquire_output(QueuePolicy policy, const CancelFlag& flag, const ActionSlot& slot);
  void post_started_if_due(Playback& playback, std::uint64_t ticket);
  [[nodiscard]] PlayOutcome finish_playback(Playback& playback, std::uint64_t ticket, const CancelFlag& flag);
  [[nodiscard]] PlayOutcome play(output_job::Play& job, bool& taken);
  [[nodiscard]] PlayOutcome stream(output_job::Stream& job, bool& taken);

  ActionsShared& shared_;
  OutputFactory factory_;
  OutputHandle output_;
};

}  // namespace qv::voice_runtime
