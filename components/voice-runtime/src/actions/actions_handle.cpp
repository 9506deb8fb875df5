// qv/voice_runtime/actions/actions_handle.cpp - tickets in, jobs out.
#include "qv/voice_runtime/actions/actions_handle.hpp"

#include <fmt/format.h>

#include "qv/log/log.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"

#include <vector>

namespace qv::voice_runtime {
namespace {

// Turns calls on a ticket into entries of the shared ticket table and jobs for the fast and output
// lanes. A prepared ticket starts as Pending and becomes Ready or Playing when its audio is
// complete; reusing a number removes the older entry and cancels its job. The table is changed
// under tickets_mutex, and jobs are posted after it is unlocked, because a refused post locks it
// again to take the entry back.
constexpr log::Target kLog{"voice"};

}  // namespace

void ActionsHandle::prepare(std::uint64_t ticket, ActionText text) const {
  ActionsShared& s = *shared_;
  CancelFlag flag;
  std::optional<ActionSlot> replaced;
  {
    // The entry goes in before the job is posted: completion looks the ticket up by this flag and
    // drops the result if it isn't there.
    std::lock_guard lock(s.tickets_mutex);
    replaced = s.remove_ticket_locked(ticket);
    s.tickets[ticket] = ticket::Pending{std::nullopt, flag, {}};
  }
  if (replaced) {
    replaced->release();
  }
  s.post_fast_job(fast_job::Prepare{ticket, flag, std::move(text)});
}

void ActionsHandle::play(std::uint64_t ticket, QueuePolicy policy) const {
  ActionsShared& s = *shared_;
  std::unique_lock lock(s.tickets_mutex);
  auto it = s.tickets.find(ticket);
  if (it == s.tickets.end()) {
    lock.unlock();
    s.post_failure(ticket, {voice_core::VoiceError(voice_core::Code::InvalidInput, fmt::format("ticket {} sin preparar", ticket)),
                            "unknown_ticket"});
    return;
  }
  // Audio still in the making: the policy and slot are stored, and complete_prepared_ticket starts
  // playback when it finds them.
  if (auto* pending = std::get_if<ticket::Pending>(&it->second); pending != nullptr && !pending->policy) {
    pending->policy = policy;
    pending->slot = ActionSlot::acquire(s.arbiter);
    return;
  }
  if (auto* ready = std::get_if<ticket::Ready>(&it->second)) {
    PreparedAudio audio = std::move(ready->audio);
    // Ready entries keep no flag, so playback gets a new one, given to both entry and job so that
    // cancel can reach it.
    CancelFlag flag;
    ActionSlot slot = ActionSlot::acquire(s.arbiter);
    it->second = ticket::Playing{flag, slot};
    lock.unlock();
    s.post_to_action_output(output_job::Play{ticket, policy, std::move(audio), flag, slot});
    return;
  }
  lock.unlock();
  kLog.debug("voice.actions.play_repeated", {{"ticket", ticket}});
}

void ActionsHandle::play_stream(std::uint64_t ticket, ActionText text, QueuePolicy policy) const {
  ActionsShared& s = *shared_;
  CancelFlag flag;
  auto [chunks_tx, chunks_rx] = async::unbounded<StreamChunk>();
  std::optional<ActionSlot> replaced;
  // Taken before the replaced slot is given back, so the pending count goes 1, 2, 1 and doesn't
  // touch 0 in between.
  ActionSlot slot = ActionSlot::acquire(s.arbiter);
  {
    std::lock_guard lock(s.tickets_mutex);
    replaced = s.remove_ticket_locked(ticket);
    s.tickets[ticket] = ticket::Playing{flag, slot};
  }
  if (replaced) {
    replaced->release();
  }
  // Output first: if that lane refuses, the post cancels the flag, and the fast lane then skips
  // the synthesis job.
  s.post_to_action_output(output_job::Stream{ticket, policy, flag, slot, std::move(chunks_rx)});
  s.post_fast_job(fast_job::Stream{ticket, flag, std::move(text), std::move(chunks_tx)});
}

// Without a policy the sound is just prepared and waits for play; with one the entry looks as if
// play had already been called.
void ActionsHandle::play_sound(std::uint64_t ticket, std::string path, std::optional<QueuePolicy> policy,
                               float volume) const {
  ActionsShared& s = *shared_;
  CancelFlag flag;
  std::optional<ActionSlot> replaced;
  {
    std::lock_guard lock(s.tickets_mutex);
    replaced = s.remove_ticket_locked(ticket);
    ticket::Pending pending{policy, flag, {}};
    if (policy) {
      pending.slot = ActionSlot::acquire(s.arbiter);
    }
    s.tickets[ticket] = std::move(pending);
  }
  if (replaced) {
    replaced->release();
  }
  s.post_fast_job(fast_job::Sound{ticket, flag, std::move(path), volume, !policy, std::nullopt,
                                  std::chrono::steady_clock::now()});
}

void ActionsHandle::cancel(std::uint64_t ticket) const {
  ActionsShared& s = *shared_;
  std::optional<ActionSlot> removed;
  {
    std::lock_guard lock(s.tickets_mutex);
    removed = s.remove_ticket_locked(ticket);
  }
  // Empty for an unknown ticket, a Ready one or a Pending one not yet played: those hold no slot.
  if (removed) {
    removed->release();
  }
}

void ActionsHandle::warm(std::optional<voice_core::Lang> lang) const {
  ActionsShared& s = *shared_;
  {
    std::lock_guard lock(s.fast_mutex);
    if (s.fast_lane) {
      (void)s.fast_lane->try_send(fast_job::Warm{lang});
      return;
    }
  }
  const voice_core::Lang resolved = resolve_action_lang(s, lang);
  kLog.warn("voice.actions.warm_failed", {{"lang", voice_core::lang_code(resolved)}, {"code", "VOICE_CANCELLED"}});
  s.send_answer(stamp_action_event(answer::EngineFailed{resolved, "VOICE_CANCELLED", std::nullopt}, 0));
}

void ActionsHandle::stop_action_output() const {
  ActionsShared& s = *shared_;
  std::vector<ActionSlot> released;
  {
    std::lock_guard lock(s.tickets_mutex);
    // Collected first because removal erases from the map being walked. Pending and Ready tickets
    // stay.
    std::vector<std::uint64_t> playing;
    for (const auto& [ticket, entry] : s.tickets) {
      if (std::holds_alternative<ticket::Playing>(entry)) playing.push_back(ticket);
    }
    for (const std::uint64_t ticket : playing) {
      if (auto slot = s.remove_ticket_locked(ticket)) released.push_back(std::move(*slot));
    }
  }
  for (const ActionSlot& slot : released) slot.release();
}

void ActionsHandle::warm_output() const {
  ActionsShared& s = *shared_;
  std::lock_guard lock(s.output_mutex);
  if (s.output_lane) {
    (void)s.output_lane->try_send(output_job::WarmOutput{});
  }
}

void ActionsHandle::add_listener(std::string id, ActionListener listener) const {
  std::lock_guard lock(shared_->listeners_mutex);
  shared_->listeners.emplace_back(std::move(id), std::move(listener));
}

}  // namespace qv::voice_runtime
