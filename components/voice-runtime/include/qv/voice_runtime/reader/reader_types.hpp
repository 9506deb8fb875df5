// qv/voice_runtime/reader/reader_types.hpp - what flows through the chat reader's three threads.
//
// `ReaderMsg` is the planner's inbox message; `SpeakJob` the planned utterance handed to
// synthesis; `QueueEvent` and `SpeakingEvent` the reader's two runtime events. `ReaderShared`
// holds the counters and the in-flight list that the reader handle, the planner and the output
// thread share.
// Lives on: any thread (plain values; `ReaderShared` guards its own fields).
#pragma once

#include "qv/voice_chat/chat_filter.hpp"
#include "qv/voice_chat/chat_item.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_engine/tts_engine.hpp"
#include "qv/voice_runtime/arbiter.hpp"
#include "qv/voice_runtime/cancel_flag.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::voice_runtime {

inline constexpr std::size_t kReaderInboxCapacity = 1024;
inline constexpr std::size_t kMaxInFlight = 2;
inline constexpr std::size_t kQueueEventItems = 20;

struct ReaderPresetOptions {
  std::string preset_id;
  std::string preset_name;
  std::string voice_id;
  float speed = 1.0F;  // already within 0.7..1.5
  std::optional<voice_dsp::MasterConfig> master;
  voice_core::Quality quality = voice_core::Quality::Fast;
  voice_core::Lang lang = voice_core::Lang::Es;
};

namespace reader_msg {
struct Event {
  voice_chat::ChatItem item;
};
struct Say {
  std::string text;
  std::optional<voice_core::Lang> lang;
};
struct Clear {};
struct Reset {};
struct Pause {
  bool paused = false;
};
struct Settings {
  voice_chat::Wire wire;
};
struct Voice {
  std::shared_ptr<const VoiceSelection> selection;
};
struct Preset {
  std::optional<ReaderPresetOptions> options;
};
struct Done {
  std::uint64_t seq = 0;
};
struct Shutdown {};
}  // namespace reader_msg

using ReaderMsg = std::variant<reader_msg::Event, reader_msg::Say, reader_msg::Clear, reader_msg::Reset,
                               reader_msg::Pause, reader_msg::Settings, reader_msg::Voice, reader_msg::Preset,
                               reader_msg::Done, reader_msg::Shutdown>;

// The counters and the in-flight list of one reader, shared by its handle and threads.
struct ReaderShared {
  OutputArbiter arbiter;

  mutable std::mutex in_flight_mutex;
  std::deque<std::pair<CancelToken, std::uint64_t>> in_flight;  // guarded by in_flight_mutex

  std::atomic<std::uint64_t> pending = 0;
  std::atomic<std::uint64_t> pushed = 0;
  std::atomic<std::uint64_t> inbox_dropped = 0;
  std::atomic<std::uint64_t> speaking_seq = 0;
  std::atomic<float> volume = 1.0F;
  std::atomic<bool> paused = false;
  std::atomic<bool> enabled = false;
  std::atomic<bool> planner_running = false;

  // Sets the cancel flag of every utterance handed to synthesis and not yet done.
  void cancel_in_flight();
  [[nodiscard]] std::size_t in_flight_count() const;
};

struct SpeakJob {
  std::uint64_t seq = 0;
  std::string item_id;
  voice_chat::ChatKind kind;
  std::string nickname;
  std::string text;
  voice_core::Lang lang = voice_core::Lang::Es;
  voice_core::VoiceProfile voice;
  voice_core::Quality quality = voice_core::Quality::Fast;
  float speed = 1.0F;
  std::optional<voice_dsp::MasterConfig> master;
  std::optional<std::string> preset_id;
  std::optional<std::string> preset_name;
  std::shared_ptr<const VoiceSelection> selection;
  CancelToken cancel;
  std::int64_t made_at_mono_ms = 0;
  std::uint64_t queue_wait_ms = 0;
};

struct QueueItemView {
  std::uint64_t seq = 0;
  std::string item_id;
  voice_chat::ChatKind kind;
  std::string nickname;
  std::string text;
  std::uint8_t priority = 0;
  std::uint64_t enqueued_ms = 0;
};

struct QueueEvent {
  std::uint64_t len = 0;
  std::vector<QueueItemView> pending;
  voice_chat::ReaderStats metrics;
};

struct SynthesisStats {
  std::uint64_t audio_ms = 0;
  std::uint64_t synth_ms = 0;
  std::uint64_t first_chunk_ms = 0;
  float rtf = 0.0F;

  friend bool operator==(const SynthesisStats&, const SynthesisStats&) = default;
};

enum class SpeakingPhase : std::uint8_t { Start, End, Skipped, Failed };

struct SpeakingEvent {
  SpeakingPhase phase = SpeakingPhase::Start;
  std::uint64_t seq = 0;
  std::string item_id;
  voice_chat::ChatKind kind;
  std::string nickname;
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string voice_id;
  std::string text;
  bool simulated = false;
  std::uint64_t queue_wait_ms = 0;
  std::optional<std::uint64_t> start_delay_ms;
  std::optional<SynthesisStats> stats;
  std::optional<voice_core::VoiceError> error;
  float speed = 1.0F;
  voice_core::Quality quality = voice_core::Quality::Fast;
  std::optional<std::string> preset_id;
  std::optional<std::string> preset_name;
  std::optional<voice_core::DeviceSpec> device;
};

// The "speaking" record of a job with the phase given; the rest filled by the caller.
[[nodiscard]] SpeakingEvent speaking_event_for(const SpeakJob& job, SpeakingPhase phase);

}  // namespace qv::voice_runtime
