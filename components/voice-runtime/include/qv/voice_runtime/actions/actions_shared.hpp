// qv/voice_runtime/actions/actions_shared.hpp - the state the actions pipeline's callers and
// four lanes share: ticket table, lane queues, pending-action slots, listeners, the prepared store.
//
// Every accepted play request holds one `ActionSlot`: it counts in the arbiter's pending actions
// (which keeps the reader from starting) until the output lane obtains the output or the request
// ends in any other way (cancel, replacement, failure, a closed lane, shutdown); the slot is given
// back exactly once whichever of these comes first, so the count always returns to 0.
//
// Lives on: any thread. Locks: ticket table, then arbiter; synth queues, then arbiter; each lane
// sender alone.
#pragma once

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/thread_condition.hpp"
#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/actions/prepared_store.hpp"
#include "qv/voice_runtime/arbiter.hpp"
#include "qv/voice_runtime/engines/engine_pool.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/events.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::voice_runtime {

inline constexpr std::size_t kMaxReadyTickets = 64;
inline constexpr std::uint64_t kMaxReadyBytes = 33554432;

// One pending-action slot of the arbiter, given back once.
class ActionSlot {
 public:
  // Takes a slot now.
  static ActionSlot acquire(OutputArbiter& arbiter);
  ActionSlot() = default;

  // Gives the slot back and wakes the arbiter's waiters; nothing when already given back.
  void release() const;
  // Arbiter lock held: the output was obtained, the slot is used up (the caller wakes the waiters).
  void consume_locked() const;
  [[nodiscard]] bool held() const { return state_ && !state_->done.load(); }

 private:
  struct State {
    OutputArbiter* arbiter = nullptr;
    std::atomic<bool> done = false;
  };
  std::shared_ptr<State> state_;
};

namespace ticket {
struct Pending {
  std::optional<QueuePolicy> policy;
  CancelFlag flag;
  ActionSlot slot;  // held once a policy is set
};
struct Ready {
  PreparedAudio audio;
  std::uint64_t seq = 0;
};
struct Playing {
  CancelFlag flag;
  ActionSlot slot;  // used up once the output lane has the output
};
}  // namespace ticket
using TicketEntry = std::variant<ticket::Pending, ticket::Ready, ticket::Playing>;

namespace fast_job {
struct Prepare {
  std::uint64_t ticket;
  CancelFlag flag;
  ActionText text;
};
struct Stream {
  std::uint64_t ticket;
  CancelFlag flag;
  ActionText text;
  async::QueueSender<StreamChunk> chunks;
};
struct Prerender {
  ActionText text;
};
struct Sound {
  std::uint64_t ticket;
  CancelFlag flag;
  std::string path;
  float volume = 1.0F;
  bool prepare_only = false;
  std::optional<voice_audio::SoundFile> resolved;
  std::chrono::steady_clock::time_point requested;
};
struct Warm {
  std::optional<voice_core::Lang> lang;
};
}  // namespace fast_job
using FastJob = std::variant<fast_job::Prepare, fast_job::Stream, fast_job::Prerender, fast_job::Sound, fast_job::Warm>;
using SynthJob = FastJob;

namespace output_job {
struct Play {
  std::uint64_t ticket;
  QueuePolicy policy;
  PreparedAudio audio;
  CancelFlag flag;
  ActionSlot slot;
};
struct Stream {
  std::uint64_t ticket;
  QueuePolicy policy;
  CancelFlag flag;
  ActionSlot slot;
  async::QueueReceiver<StreamChunk> chunks;
};
struct WarmOutput {};
}  // namespace output_job
using OutputJob = std::variant<output_job::Play, output_job::Stream, output_job::WarmOutput>;

// What the lanes read of the rest of the runtime to plan and synthesise.
struct ActionsContext {
  std::shared_ptr<ReaderSlots> slots;
  PresetStore presets;
  std::shared_ptr<Guarded<VoiceSelection>> selection;
  VoiceStore voices;
  std::shared_ptr<EnginePool> pool;
  std::function<bool(voice_core::Lang, voice_core::Quality)> pack_ready;
  std::function<std::string(voice_core::Lang, voice_core::Quality)> pack_status;
  voice_core::Quality configured_quality = voice_core::Quality::Fast;
  std::function<float()> reader_volume;
  std::function<std::optional<EngineKey>()> reader_engine_key;
};

using ActionListener = std::function<void(const ActionAnswer&)>;

struct ActionsShared {
  ActionsShared(ActionsContext context, OutputArbiter& output_arbiter, std::shared_ptr<EventSink> event_sink,
                async::Clock& time);

  ActionsContext context;
  OutputArbiter& arbiter;
  std::shared_ptr<EventSink> sink;
  async::Clock& clock;

  std::mutex tickets_mutex;
  std::map<std::uint64_t, TicketEntry> tickets;
  std::uint64_t ready_seq = 0;

  std::mutex fast_mutex;
  std::optional<async::QueueSender<FastJob>> fast_lane;
  std::mutex output_mutex;
  std::optional<async::QueueSender<OutputJob>> output_lane;
  std::mutex event_mutex;
  std::optional<async::QueueSender<ActionAnswer>> event_lane;

  std::mutex synth_mutex;
  async::ThreadCondition synth_changed;
  std::deque<SynthJob> queue_a;
  std::deque<SynthJob> queue_b;
  bool synth_closed = false;

  std::atomic<bool> stopping = false;
  CancelFlag stop_flag;  // set with `stopping`: background prerendering stops
  std::atomic<std::uint32_t> output_rate = 0;
  PreparedStore store;

  std::mutex listeners_mutex;
  std::vector<std::pair<std::string, ActionListener>> listeners;

  // Ticket lock held: takes the entry out and cancels it; the slot it held, if any (given back
  // by the caller once the lock is released; a slot the output lane has used up stays used).
  std::optional<ActionSlot> remove_ticket_locked(std::uint64_t ticket);
  // Ticket lock held: takes the entry out only if it still holds `flag`.
  std::optional<ActionSlot> remove_ticket_if_same_locked(std::uint64_t ticket, const CancelFlag& flag);
  // Ticket lock held: whether the ticket's entry still carries `flag`.
  [[nodiscard]] bool holds_flag_locked(std::uint64_t ticket, const CancelFlag& flag) const;

  void send_answer(ActionAnswer answer);
  void post_failure(std::uint64_t ticket, const ActionError& error);
  void post_fast_job(FastJob job);
  void post_to_action_output(OutputJob job);
  // Pushes at the back of queue A (immediate) or B and wakes the synth lane.
  void post_action_job(SynthJob job, bool immediate);
  [[nodiscard]] std::size_t pending_actions();
};

}  // namespace qv::voice_runtime
