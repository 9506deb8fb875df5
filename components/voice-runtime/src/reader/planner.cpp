// qv/voice_runtime/reader/planner.cpp - admission, ordering, language, template and voice choice.
#include "qv/voice_runtime/reader/planner.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "qv/log/log.hpp"
#include "qv/voice_chat/reader_limits.hpp"
#include "qv/voice_chat/reader_template.hpp"
#include "qv/voice_runtime/engines/post_chain.hpp"
#include "qv/voice_runtime/reader/lang_detect.hpp"

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};
// Stem of the user name given to manual items, which have no chat user of their own.
constexpr std::string_view kStreamer = "__streamer__";

// Gifts and manual items are still spoken however long they waited; other items are dropped by
// plan() once expired.
bool ages(const voice_chat::ChatItem& item) { return item.gift() == nullptr && !item.is_manual(); }

}  // namespace

// Does not wait for room: when the inbox refuses the item, it is dropped and counted. Each call
// raises pushed, so pushed minus inbox_dropped is the number accepted. Relaxed order is enough
// because the counters guard no other data.
bool push_reader_event(ReaderInbox& inbox, ReaderShared& shared, voice_chat::ChatItem item) {
  shared.pushed.fetch_add(1, std::memory_order_relaxed);
  if (inbox.try_send(reader_msg::Event{std::move(item)}) == async::TrySend::Sent) {
    return true;
  }
  shared.inbox_dropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

// Without an inbox the item counts as both pushed and dropped, which keeps the two counters
// consistent with push_reader_event.
bool ReaderFeed::push(voice_chat::ChatItem item) {
  if (!inbox) {
    shared->pushed.fetch_add(1, std::memory_order_relaxed);
    shared->inbox_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return push_reader_event(*inbox, *shared, std::move(item));
}

// filter_ is built from settings_, so settings_ has to stay declared before it in the class. A
// null selection becomes an empty one, because later code dereferences selection_ unchecked.
ReaderPlanner::ReaderPlanner(PlannerDeps deps, const voice_chat::Wire& settings,
                             std::shared_ptr<const VoiceSelection> selection, async::QueueSender<SpeakJob> jobs)
    : deps_(std::move(deps)),
      settings_(voice_chat::normalize_reader_settings(settings)),
      filter_(settings_),
      selection_(selection ? std::move(selection) : std::make_shared<const VoiceSelection>()),
      jobs_(std::move(jobs)) {}

// A negative clock value becomes 0; cast directly to unsigned it would turn into a huge time and
// upset every age computed from it.
std::uint64_t ReaderPlanner::now_ms() const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(deps_.clock->now_ms(), 0));
}

// Each pass waits for a message or a timeout, takes in everything queued, and only then plans and
// publishes. A Clear or Pause already waiting therefore acts before any new job is made.
void ReaderPlanner::run(async::QueueReceiver<ReaderMsg>& inbox) {
  // What a wake finds queued is taken in one go under one lock, so the planner holds the inbox's
  // lock once per batch, not once per message, while comments keep arriving.
  constexpr std::size_t kBatch = 64;
  std::vector<ReaderMsg> batch;
  bool running = true;
  while (running) {
    auto got = inbox.blocking_recv_until(*deps_.clock, deps_.clock->mono_deadline(kPlannerWaitMs));
    if (got.closed) {
      break;
    }
    if (got.timed_out()) {
      expiry_sweep();
    } else {
      running = handle(std::move(*got.value));
    }
    while (running && inbox.try_recv_into(batch, kBatch) > 0) {
      for (ReaderMsg& msg : batch) {
        // After a Shutdown the rest of the batch is skipped, since running short-circuits the
        // call.
        running = running && handle(std::move(msg));
      }
      batch.clear();
    }
    if (!running) {
      break;
    }
    // While paused, messages are still handled and items still queue up; only the making of new
    // jobs stops.
    if (!paused_) {
      plan();
    }
    deps_.shared->pending.store(filter_.pending());
    publish_if_due();
  }
  // Cancelling comes first, so synthesis and playback give up at their next token check, and then
  // both queues are closed.
  deps_.shared->cancel_in_flight();
  inbox.close();
  jobs_.close();
}

// The count has to be taken before clear() empties the queue. Jobs already handed to synthesis are
// not affected.
void ReaderPlanner::drop_queue() {
  filter_.stats().cleared += filter_.pending();
  filter_.clear();
}

// Returns false only for Shutdown. Any other message marks the queue view dirty, so it is
// published again.
bool ReaderPlanner::handle(ReaderMsg msg) {
  if (std::holds_alternative<reader_msg::Shutdown>(msg)) {
    return false;
  }
  dirty_ = true;
  const std::uint64_t now = now_ms();
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, reader_msg::Event>) {
          filter_.process(std::move(m.item), now);
        } else if constexpr (std::is_same_v<M, reader_msg::Say>) {
          // Keeps ids apart when two messages arrive in the same millisecond: manual-5000-1 and
          // manual-5000-2.
          ++manual_count_;
          std::string user(kStreamer);
          if (m.lang) {
            // The language becomes part of the user name, so manual items in different languages
            // have separate entries in langs_ and do not overwrite each other's language.
            user += voice_core::lang_code(*m.lang);
            langs_.remember(voice_chat::user_key(user), *m.lang, now);
          }
          voice_chat::ChatItem item = voice_chat::ChatItem::make(fmt::format("manual-{}-{}", now, manual_count_), user,
                                                                 voice_chat::ChatManual{}, now);
          item.text = std::move(m.text);
          filter_.process(std::move(item), now);
        } else if constexpr (std::is_same_v<M, reader_msg::Clear>) {
          drop_queue();
        } else if constexpr (std::is_same_v<M, reader_msg::Reset>) {
          drop_queue();
          filter_.reset();
          langs_.clear();
        } else if constexpr (std::is_same_v<M, reader_msg::Pause>) {
          paused_ = m.paused;
        } else if constexpr (std::is_same_v<M, reader_msg::Settings>) {
          // Read before settings_ is replaced: only the change from enabled to disabled empties
          // the queue and cancels running jobs.
          const bool was_enabled = settings_.enabled;
          settings_ = voice_chat::normalize_reader_settings(std::move(m.wire));
          filter_.update_settings(settings_);
          if (was_enabled && !settings_.enabled) {
            drop_queue();
            deps_.shared->cancel_in_flight();
          }
        } else if constexpr (std::is_same_v<M, reader_msg::Voice>) {
          selection_ = m.selection ? std::move(m.selection) : std::make_shared<const VoiceSelection>();
          // Cached voices were chosen from the old selection and would otherwise go on being used.
          voice_cache_.clear();
        } else if constexpr (std::is_same_v<M, reader_msg::Preset>) {
          preset_ = std::move(m.options);
          voice_cache_.clear();
        } else if constexpr (std::is_same_v<M, reader_msg::Done>) {
          // Frees a slot under kMaxInFlight, which plan() can fill later in the same pass. The
          // lock is needed because in_flight is shared with other threads.
          std::lock_guard lock(deps_.shared->in_flight_mutex);
          std::erase_if(deps_.shared->in_flight, [&m](const auto& entry) { return entry.second == m.seq; });
        }
      },
      msg);
  return true;
}

void ReaderPlanner::expiry_sweep() {
  if (filter_.expire(now_ms()) > 0) {
    dirty_ = true;
  }
}

// Fills the free in-flight slots and leaves the rest in the filter, where it can still be
// reordered, expired or cleared.
void ReaderPlanner::plan() {
  while (deps_.shared->in_flight_count() < kMaxInFlight) {
    auto next = filter_.pop_next();
    if (!next) {
      return;
    }
    const std::uint64_t now = now_ms();
    // Sweeps run only on timeouts, so an item may have expired unnoticed during a busy spell.
    // Dropping it takes no slot.
    if (ages(next->item) && filter_.is_expired(*next, now)) {
      ++filter_.stats().expired;
      continue;
    }
    if (!plan_one(std::move(*next), now)) {
      return;
    }
  }
}

// Comments of two words or more are detected, and the result is remembered for the user. If that
// user then writes a single word, the remembered language is used, and default_lang only if there
// is none. Non-comments go straight to the remembered language and leave the statistics alone.
voice_core::Lang ReaderPlanner::choose_lang(const voice_chat::QueuedChat& queued, std::uint64_t now) {
  const voice_core::Lang fallback = settings_.default_lang;
  auto& stats = filter_.stats();
  if (!queued.item.is_comment()) {
    return langs_.recall(queued.user_key, fallback).lang;
  }
  if (settings_.detect_lang && white_space_words(queued.text) >= 2) {
    if (auto detected = detect_lang(queued.text)) {
      langs_.remember(queued.user_key, *detected, now);
      ++stats.lang_detected;
      return *detected;
    }
  }
  const voice_chat::RecalledLang recalled = langs_.recall(queued.user_key, fallback);
  ++(recalled.remembered ? stats.lang_sticky : stats.lang_default);
  return recalled.lang;
}

ReaderPlanner::CachedVoice ReaderPlanner::choose_voice(voice_core::Lang lang) {
  const bool ready = deps_.pack_ready(lang);
  // An entry holds only while the readiness of the pack is unchanged, so a pack that appears or
  // vanishes forces a new choice.
  if (auto it = voice_cache_.find(lang); it != voice_cache_.end() && it->second.ready == ready) {
    return it->second;
  }
  CachedVoice chosen{ready, std::nullopt, deps_.configured_quality};
  // A preset applies to its own language only. If its voice cannot be resolved, the active voice
  // is used instead; if just its quality is not ready, the voice stays and the configured quality
  // is used.
  if (preset_ && preset_->lang == lang) {
    auto resolved = resolve_voice(deps_.voices, preset_->voice_id);
    if (!resolved) {
      kLog.warn("voice.runtime.preset_voice_missing",
                {{"voice", preset_->voice_id}, {"error", resolved.error().display()}});
    } else {
      chosen.voice = std::move(*resolved);
      if (deps_.pack_ready_at(lang, preset_->quality)) {
        chosen.quality = preset_->quality;
      } else {
        kLog.warn("voice.runtime.preset_quality_missing",
                  {{"lang", voice_core::lang_code(lang)}, {"quality", voice_core::quality_name(preset_->quality)}});
      }
    }
  }
  if (!chosen.voice) {
    chosen.voice = active_voice_for_lang(*selection_, settings_.default_lang, lang, deps_.voices,
                                         [&](voice_core::Lang asked) { return asked == lang ? ready : deps_.pack_ready(asked); });
    chosen.quality = deps_.configured_quality;
  }
  // A result without a voice is cached too, so the search and its warnings are not repeated for
  // each message.
  voice_cache_[lang] = chosen;
  return chosen;
}

// Turns a queued item into a SpeakJob. Returns false only when the job queue refuses it, which
// ends the planning pass.
bool ReaderPlanner::plan_one(voice_chat::QueuedChat queued, std::uint64_t now) {
  const voice_core::Lang lang = choose_lang(queued, now);
  std::string text = voice_chat::render_template(queued, lang, settings_, filter_.pronouncer());
  ++filter_.stats().spoken;
  dirty_ = true;

  SpeakJob job;
  job.seq = queued.seq;
  job.item_id = queued.item.id;
  job.kind = queued.item.kind;
  job.nickname = queued.item.nickname;
  job.text = std::move(text);
  job.lang = lang;
  job.selection = selection_;
  // The comparison keeps the unsigned subtraction from wrapping if the clock was set back after
  // the item was queued.
  job.queue_wait_ms = now > queued.enqueued_ms ? now - queued.enqueued_ms : 0;

  const CachedVoice chosen = choose_voice(lang);
  job.quality = chosen.quality;
  if (!chosen.voice) {
    SpeakingEvent skipped = speaking_event_for(job, SpeakingPhase::Skipped);
    send_event(*deps_.sink, RuntimeEvent{std::move(skipped)});
    // Reports true although nothing will be spoken: the job queue still has room, so plan() should
    // go on with the next item.
    return true;
  }
  job.voice = *chosen.voice;
  // The id is compared as well because choose_voice may have fallen back to another voice, to
  // which the preset's speed and master settings should not apply.
  if (preset_ && preset_->lang == lang && job.voice.id == preset_->voice_id) {
    job.speed = preset_->speed;
    job.master = preset_->master;
    job.preset_id = preset_->preset_id;
    job.preset_name = preset_->preset_name;
  } else {
    job.speed = clamp_speech_speed(selection_->synth.speed);
  }
  job.made_at_mono_ms = deps_.clock->mono_ms();
  {
    std::lock_guard lock(deps_.shared->in_flight_mutex);
    // Registered before sending, so a cancel that comes right after the send already finds the
    // job. A refused send takes the entry out again.
    deps_.shared->in_flight.emplace_back(job.cancel, job.seq);
  }
  const std::uint64_t seq = job.seq;
  if (jobs_.try_send(std::move(job)) != async::TrySend::Sent) {
    std::lock_guard lock(deps_.shared->in_flight_mutex);
    std::erase_if(deps_.shared->in_flight, [seq](const auto& entry) { return entry.second == seq; });
    return false;
  }
  return true;
}

void ReaderPlanner::publish_if_due() {
  if (!dirty_) {
    return;
  }
  const std::int64_t mono = deps_.clock->mono_ms();
  if (last_queue_event_mono_ && mono - *last_queue_event_mono_ < kQueueEventSpacingMs) {
    // dirty_ stays set, so a change that comes too soon after the last event is published by a
    // later pass instead of being lost.
    return;
  }
  QueueEvent event;
  event.len = filter_.pending();
  // The item list is capped at kQueueEventItems, while len above gives the full count.
  for (const voice_chat::QueuedChat* queued : filter_.speaking_order(kQueueEventItems)) {
    event.pending.push_back(QueueItemView{queued->seq, queued->item.id, queued->item.kind, queued->item.nickname,
                                          queued->text, queued->priority, queued->enqueued_ms});
  }
  event.metrics = filter_.stats();
  last_queue_event_mono_ = mono;
  dirty_ = false;
  send_event(*deps_.sink, RuntimeEvent{std::move(event)});
}

}  // namespace qv::voice_runtime
