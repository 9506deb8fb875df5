// qv/voice_runtime/actions/actions_shared.cpp - slots, the ticket table and posting to the lanes.
#include "qv/voice_runtime/actions/actions_shared.hpp"

#include "qv/log/log.hpp"

namespace qv::voice_runtime {
namespace {

// Keeps the ticket table, the slots that count actions waiting for the output, and the posting of
// jobs and answers to the lanes. The flag tells whether a job still owns its ticket, and the slot
// is counted off once, whichever side ends it. Methods ending in _locked expect the caller to hold
// the mutex. When the output lane is gone or refuses, a Play or Stream job is undone and answered
// with a failure.
constexpr log::Target kLog{"voice"};

const CancelFlag* flag_of(const TicketEntry& entry) {
  if (const auto* pending = std::get_if<ticket::Pending>(&entry)) {
    return &pending->flag;
  }
  if (const auto* playing = std::get_if<ticket::Playing>(&entry)) {
    return &playing->flag;
  }
  // A Ready ticket has no job running, so there is nothing to cancel.
  return nullptr;
}

const CancelFlag& job_flag(const OutputJob& job) {
  if (const auto* play = std::get_if<output_job::Play>(&job)) {
    return play->flag;
  }
  // Throws for a job that is neither; the caller has returned on those before.
  return std::get<output_job::Stream>(job).flag;
}

}  // namespace

ActionSlot ActionSlot::acquire(OutputArbiter& arbiter) {
  ActionSlot slot;
  // Copies of a slot share this state, so releasing several copies counts down once. The arbiter
  // is held by plain pointer and must outlive them.
  slot.state_ = std::make_shared<State>();
  slot.state_->arbiter = &arbiter;
  std::lock_guard lock(arbiter.mutex);
  ++arbiter.pending_actions;
  return slot;
}

void ActionSlot::release() const {
  if (!state_ || state_->done.exchange(true)) {
    return;
  }
  OutputArbiter& arbiter = *state_->arbiter;
  std::lock_guard lock(arbiter.mutex);
  if (arbiter.pending_actions > 0) {
    --arbiter.pending_actions;
  }
  arbiter.changed.notify_all();
}

// For a caller that already holds arbiter.mutex. It wakes no waiter, and a later release of any
// copy does nothing.
void ActionSlot::consume_locked() const {
  if (!state_ || state_->done.exchange(true)) {
    return;
  }
  if (state_->arbiter->pending_actions > 0) {
    --state_->arbiter->pending_actions;
  }
}

ActionsShared::ActionsShared(ActionsContext actions_context, OutputArbiter& output_arbiter,
                             std::shared_ptr<EventSink> event_sink, async::Clock& time)
    : context(std::move(actions_context)), arbiter(output_arbiter), sink(std::move(event_sink)), clock(time) {}

std::optional<ActionSlot> ActionsShared::remove_ticket_locked(std::uint64_t ticket) {
  auto it = tickets.find(ticket);
  if (it == tickets.end()) {
    return std::nullopt;
  }
  // Returned for the caller to release; stays empty when the ticket took no slot.
  std::optional<ActionSlot> slot;
  if (const CancelFlag* flag = flag_of(it->second)) {
    flag->cancel();
  }
  if (auto* pending = std::get_if<ticket::Pending>(&it->second); pending != nullptr && pending->policy) {
    slot = pending->slot;
  } else if (auto* playing = std::get_if<ticket::Playing>(&it->second)) {
    slot = playing->slot;
  }
  tickets.erase(it);
  return slot;
}

bool ActionsShared::holds_flag_locked(std::uint64_t ticket, const CancelFlag& flag) const {
  auto it = tickets.find(ticket);
  if (it == tickets.end()) {
    return false;
  }
  const CancelFlag* held = flag_of(it->second);
  // Tells a late job from a reused number: prepare ticket 7 twice and the first job's flag no
  // longer matches.
  return held != nullptr && *held == flag;
}

std::optional<ActionSlot> ActionsShared::remove_ticket_if_same_locked(std::uint64_t ticket, const CancelFlag& flag) {
  if (!holds_flag_locked(ticket, flag)) {
    return std::nullopt;
  }
  return remove_ticket_locked(ticket);
}

void ActionsShared::send_answer(ActionAnswer answer) {
  std::lock_guard lock(event_mutex);
  if (event_lane) {
    (void)event_lane->try_send(std::move(answer));
  }
}

void ActionsShared::post_failure(std::uint64_t ticket, const ActionError& error) {
  send_answer(stamp_action_event(answer::Failed{std::string(error.error.code_name()), error.reason}, ticket));
}

void ActionsShared::post_fast_job(FastJob job) {
  {
    std::lock_guard lock(fast_mutex);
    // The job is passed, not moved, so the refusal below can still read it.
    if (fast_lane && fast_lane->try_send(job) == async::TrySend::Sent) {
      return;
    }
  }
  const auto refuse = [this](std::uint64_t ticket, const CancelFlag& flag) {
    std::optional<ActionSlot> slot;
    {
      std::lock_guard lock(tickets_mutex);
      slot = remove_ticket_if_same_locked(ticket, flag);
    }
    if (slot) {
      slot->release();
    }
    post_failure(ticket, {voice_core::VoiceError(voice_core::Code::Cancelled), "runtime_restarted"});
  };
  // The other kinds of job are dropped without an answer here.
  if (auto* prepare = std::get_if<fast_job::Prepare>(&job)) {
    refuse(prepare->ticket, prepare->flag);
  } else if (auto* sound = std::get_if<fast_job::Sound>(&job)) {
    refuse(sound->ticket, sound->flag);
  }
}

void ActionsShared::post_to_action_output(OutputJob job) {
  bool closed = false;
  {
    std::lock_guard lock(output_mutex);
    if (!output_lane) {
      closed = true;
    } else if (output_lane->try_send(job) == async::TrySend::Sent) {
      return;
    }
  }
  // A missing lane is reported as cancelled, a lane that refuses as an audio device error.
  const ActionError error =
      closed ? ActionError{voice_core::VoiceError(voice_core::Code::Cancelled), "runtime_restarted"}
             : ActionError{voice_core::VoiceError(voice_core::Code::AudioDevice, "el hilo de salida de las acciones terminó"),
                           std::nullopt};
  std::uint64_t ticket = 0;
  ActionSlot slot;
  if (auto* play = std::get_if<output_job::Play>(&job)) {
    ticket = play->ticket;
    slot = play->slot;
  } else if (auto* stream = std::get_if<output_job::Stream>(&job)) {
    ticket = stream->ticket;
    slot = stream->slot;
  } else {
    // A WarmOutput job has no ticket to undo or answer.
    return;
  }
  const CancelFlag& flag = job_flag(job);
  // Cancelled even if the ticket now belongs to another job, since the removal below would then
  // leave this flag untouched.
  flag.cancel();
  {
    std::lock_guard lock(tickets_mutex);
    (void)remove_ticket_if_same_locked(ticket, flag);
  }
  slot.release();  // the same slot the entry held: given back once
  kLog.warn("voice.actions.out_closed", {{"ticket", ticket}, {"error", error.error.display()}});
  post_failure(ticket, error);
}

// Immediate jobs go to queue_a, the rest, such as prerenders, to queue_b.
void ActionsShared::post_action_job(SynthJob job, bool immediate) {
  std::lock_guard lock(synth_mutex);
  (immediate ? queue_a : queue_b).push_back(std::move(job));
  synth_changed.notify_all();
}

std::size_t ActionsShared::pending_actions() {
  std::lock_guard lock(arbiter.mutex);
  return arbiter.pending_actions;
}

}  // namespace qv::voice_runtime
