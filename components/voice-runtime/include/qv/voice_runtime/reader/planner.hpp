// qv/voice_runtime/reader/planner.hpp - the chat reader's planner: what is said next, and how.
//
// The planner owns the chat filter with its pending queue, the reader settings in force, the
// per-user language memory, the voice selection, the preset options and a per-language voice
// cache. Each pass of its loop waits up to 250 ms for an inbox message (a timeout sweeps out
// comments, follows and shares older than ttl_ms), handles everything waiting, then, unless
// paused, plans: while fewer than two utterances are in flight it takes the most urgent item,
// picks its language (detected, remembered or default), renders its template, picks voice,
// quality, speed and mastering, and sends a `SpeakJob` to synthesis. An item without any voice is
// reported "skipped". A changed queue is published as a "queue" event at most every 100 ms.
//
// Lives on: the "voice-plan" thread alone; everything else reaches it through the inbox.
#pragma once

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/voice_chat/chat_filter.hpp"
#include "qv/voice_chat/user_lang_memory.hpp"
#include "qv/voice_runtime/reader/reader_types.hpp"
#include "qv/voice_runtime/runtime/events.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv::voice_runtime {

inline constexpr std::int64_t kPlannerWaitMs = 250;
inline constexpr std::int64_t kQueueEventSpacingMs = 100;

using ReaderInbox = async::QueueSender<ReaderMsg>;

// Offers a chat item to the inbox without waiting; false (counted as dropped) when it is full or closed.
bool push_reader_event(ReaderInbox& inbox, ReaderShared& shared, voice_chat::ChatItem item);

// A sender's own way into the reader's inbox, usable from any one thread: a push never waits, and
// without an inbox (the reader stopped) it is counted as dropped.
struct ReaderFeed {
  std::optional<ReaderInbox> inbox;
  std::shared_ptr<ReaderShared> shared;
  bool push(voice_chat::ChatItem item);
};

struct PlannerDeps {
  std::shared_ptr<ReaderShared> shared;
  std::shared_ptr<EventSink> sink;
  std::function<bool(voice_core::Lang)> pack_ready;  // at the configured quality
  std::function<bool(voice_core::Lang, voice_core::Quality)> pack_ready_at;
  voice_core::Quality configured_quality = voice_core::Quality::Fast;
  VoiceStore voices;
  async::Clock* clock = nullptr;
};

class ReaderPlanner {
 public:
  ReaderPlanner(PlannerDeps deps, const voice_chat::Wire& settings, std::shared_ptr<const VoiceSelection> selection,
                async::QueueSender<SpeakJob> jobs);

  // The thread body: returns on Shutdown or when the inbox closes; then cancels what is in flight
  // and closes its queue ends.
  void run(async::QueueReceiver<ReaderMsg>& inbox);

  // One message; false only for Shutdown.
  bool handle(ReaderMsg msg);
  void expiry_sweep();
  void plan();
  // Sends a "queue" event when something changed and the last one is at least 100 ms old.
  void publish_if_due();

  [[nodiscard]] const voice_chat::ChatFilter& filter() const { return filter_; }
  [[nodiscard]] bool paused() const { return paused_; }

 private:
  struct CachedVoice {
    bool ready = false;
    std::optional<voice_core::VoiceProfile> voice;
    voice_core::Quality quality = voice_core::Quality::Fast;
  };

  [[nodiscard]] std::uint64_t now_ms() const;
  [[nodiscard]] voice_core::Lang choose_lang(const voice_chat::QueuedChat& queued, std::uint64_t now);
  [[nodiscard]] CachedVoice choose_voice(voice_core::Lang lang);
  // False when the synthesis side has gone.
  bool plan_one(voice_chat::QueuedChat queued, std::uint64_t now);
  void drop_queue();

  PlannerDeps deps_;
  voice_chat::Wire settings_;
  voice_chat::ChatFilter filter_;
  voice_chat::UserLangMemory langs_;
  std::shared_ptr<const VoiceSelection> selection_;
  std::optional<ReaderPresetOptions> preset_;
  std::map<voice_core::Lang, CachedVoice> voice_cache_;
  async::QueueSender<SpeakJob> jobs_;
  bool paused_ = false;
  bool dirty_ = true;
  std::uint64_t manual_count_ = 0;
  std::optional<std::int64_t> last_queue_event_mono_;
};

}  // namespace qv::voice_runtime
