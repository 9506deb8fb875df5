// qv/voice_runtime/actions/fast_lane.cpp - planning, prepared-ticket completion and the fast lane.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_chat/speakable.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"
#include "qv/voice_runtime/engines/post_chain.hpp"

namespace qv::voice_runtime {
namespace {

// Plans what a request will say, completes prepared tickets and runs the worker that takes jobs
// off the fast queue. The worker settles what needs no synthesis, such as refusals, cache hits and
// engines already loaded, and hands the rest to the synthesis queues. plan_speak turns a request
// into voice, quality, text and a cache key, and complete_prepared_ticket puts the audio into the
// ticket table or sends it on to the output. A job's flag is checked against the table at
// completion, so a cancelled or replaced ticket ends silently.
constexpr log::Target kLog{"voice"};

ActionError invalid(std::string text, std::optional<std::string> reason) {
  return {voice_core::VoiceError(voice_core::Code::InvalidInput, std::move(text)), std::move(reason)};
}

ActionError not_downloaded(voice_core::Lang lang, voice_core::Quality quality) {
  return {voice_core::VoiceError(voice_core::Code::ModelMissing,
                                 fmt::format("{} ({}) no está descargado", voice_core::lang_code(lang),
                                             voice_core::quality_name(quality))),
          std::nullopt};
}

// Part of the cache key: a master setting left out here would let audio made with another value be
// reused.
std::string master_text(const std::optional<voice_dsp::MasterConfig>& master) {
  if (!master) {
    return "none";
  }
  return fmt::format("hp={} de={} comp={} gain={} lim={}", master->highpass, master->deesser, master->compressor,
                     master->gain_db, master->limiter);
}

std::string options_text(const voice_core::SynthOptions& options) {
  return fmt::format("seed={} temp={} speed={}", options.seed ? fmt::format("{}", *options.seed) : "none",
                     options.temperature ? fmt::format("{}", *options.temperature) : "none", options.speed);
}

}  // namespace

// The explicit language wins, then the active preset's, then the reader's default.
voice_core::Lang resolve_action_lang(ActionsShared& shared, std::optional<voice_core::Lang> lang) {
  if (lang) {
    return *lang;
  }
  if (auto preset = active_preset(*shared.context.slots)) {
    return preset->lang;
  }
  return effective_reader_settings(*shared.context.slots).default_lang;
}

std::expected<voice_core::Quality, ActionError> ensure_model_downloaded(ActionsShared& shared, voice_core::Lang lang) {
  const voice_core::Quality configured = shared.context.configured_quality;
  // The preset's quality counts just for its own language and with its pack ready; otherwise the
  // configured quality is tried, and it is the one named in the error.
  if (auto preset = active_preset(*shared.context.slots);
      preset && preset->lang == lang && shared.context.pack_ready(lang, preset->quality)) {
    return preset->quality;
  }
  if (shared.context.pack_ready(lang, configured)) {
    return configured;
  }
  return std::unexpected(not_downloaded(lang, configured));
}

// An empty result means the job is finished: either cancelled, with no answer, or refused by the
// plan, with the failure already sent.
std::optional<PrepareStart> start_prepare_job(ActionsShared& shared, const fast_job::Prepare& job) {
  const auto requested = std::chrono::steady_clock::now();
  if (job.flag.cancelled()) {
    return std::nullopt;
  }
  auto plan = plan_speak(shared, job.text);
  if (!plan) {
    complete_prepared_ticket(shared, job.ticket, job.flag, std::unexpected(plan.error()), requested, true);
    return std::nullopt;
  }
  return PrepareStart{std::move(*plan), requested};
}

void report_warm_failure(ActionsShared& shared, voice_core::Lang lang, const ActionError& error) {
  kLog.warn("voice.actions.warm_failed", {{"lang", voice_core::lang_code(lang)},
                                          {"code", error.error.code_name()},
                                          {"reason", error.reason.value_or("")},
                                          {"error", error.error.display()}});
  shared.send_answer(stamp_action_event(answer::EngineFailed{lang, std::string(error.error.code_name()), error.reason}, 0));
}

EngineKey reader_engine_key(ActionsShared& shared) {
  if (auto preset = active_preset(*shared.context.slots)) {
    return {preset->lang, preset->quality};
  }
  return {effective_reader_settings(*shared.context.slots).default_lang, shared.context.configured_quality};
}

std::expected<SpeakPlan, ActionError> plan_speak(ActionsShared& shared, const ActionText& request) {
  const ActionsContext& ctx = shared.context;
  const std::string_view trimmed = text::trim(request.text);
  if (trimmed.empty()) {
    return std::unexpected(invalid("texto vacío", "empty"));
  }
  // Counted in Unicode scalars, not bytes: "año" is 3, though UTF-8 uses 4 bytes.
  if (text::scalar_count(trimmed) > kMaxActionChars) {
    return std::unexpected(invalid(fmt::format("más de {} caracteres", kMaxActionChars), "text_too_long"));
  }
  std::optional<VoicePreset> preset;
  // A named preset that isn't found fails the request; the active preset stands in just when no
  // name was given.
  if (request.preset_id && !request.preset_id->empty()) {
    auto found = find_preset(ctx.presets, *request.preset_id);
    if (!found) {
      return std::unexpected(ActionError{found.error(), "preset_not_found"});
    }
    preset = std::move(*found);
  } else {
    preset = active_preset(*ctx.slots);
  }
  voice_chat::Wire settings = effective_reader_settings(*ctx.slots);
  const VoiceSelection selection = active_selection_snapshot(*ctx.selection);
  SpeakPlan plan;
  plan.lang = request.lang ? *request.lang : preset ? preset->lang : settings.default_lang;

  // A preset applies as a whole or not at all: with an "es" preset and a request for "en", voice,
  // speed, volume and master don't come from the preset.
  if (preset && preset->lang == plan.lang) {
    auto voice = resolve_voice(ctx.voices, preset->voice);
    if (!voice) {
      return std::unexpected(ActionError{voice.error(), std::nullopt});
    }
    plan.voice = std::move(*voice);
    if (ctx.pack_ready(plan.lang, preset->quality)) {
      plan.quality = preset->quality;
    } else if (ctx.pack_ready(plan.lang, ctx.configured_quality)) {
      plan.quality = ctx.configured_quality;
    } else {
      return std::unexpected(not_downloaded(plan.lang, preset->quality));
    }
    if (preset->emojis) {
      settings.emojis = preset->emojis;
    }
    plan.speed = preset->speed;
    plan.volume = preset->volume;
    if (preset->enhance) {
      plan.master = preset->master;
    }
  } else {
    if (!ctx.pack_ready(plan.lang, ctx.configured_quality)) {
      return std::unexpected(not_downloaded(plan.lang, ctx.configured_quality));
    }
    plan.quality = ctx.configured_quality;
    // The pack was checked above, hence the constant true. An empty result, as with "skip", is
    // replaced by the default voice, so an action in a skipped language is spoken all the same.
    auto voice = active_voice_for_lang(selection, settings.default_lang, plan.lang, ctx.voices,
                                       [](voice_core::Lang) { return true; });
    plan.voice = voice ? std::move(*voice)
                       : default_voice_for_lang(ctx.voices.catalog.get(), plan.lang, selection.generic_gender);
    plan.speed = selection.synth.speed;
    plan.volume = ctx.reader_volume ? ctx.reader_volume() : 1.0F;
  }
  plan.speed = clamp_speech_speed(plan.speed);

  // Raised so that the reader's own limit can't cut a text that passed the length check above.
  settings.max_chars = std::max<std::uint64_t>(settings.max_chars, kMaxActionChars);
  plan.text = voice_chat::speakable_text(trimmed, plan.lang, settings);
  if (text::trim(plan.text).empty()) {
    return std::unexpected(invalid("no queda texto para decir", "empty"));
  }
  plan.options.seed = selection.synth.seed;
  // NaN is tested first since std::clamp would pass it through; 3.0 becomes 2.0 and NaN becomes
  // 1.0.
  plan.options.speed = std::isnan(selection.synth.speed) ? 1.0F : std::clamp(selection.synth.speed, 0.5F, 2.0F);
  if (selection.synth.temperature && !std::isnan(*selection.synth.temperature)) {
    plan.options.temperature = std::clamp(*selection.synth.temperature, 0.0F, 2.0F);
  }
  const std::string pack = ctx.pack_status ? ctx.pack_status(plan.lang, plan.quality) : std::string();
  // Whatever changes the samples belongs in this key. Volume is absent: it travels beside the
  // audio, so one rendering serves at several volumes. The pack status is included, so a different
  // status text misses the cache.
  plan.key = length_prefixed_digest({plan.text, plan.voice.id, pack, voice_core::quality_name(plan.quality),
                                     fmt::format("{}", plan.speed), master_text(plan.master), options_text(plan.options)});
  return plan;
}

// Stores or plays the result of a job in one stretch under tickets_mutex, so no play or cancel can
// slip between the ownership check and the new entry. A result whose ticket was removed or reused
// is dropped; whoever removed the entry was handed its slot.
void complete_prepared_ticket(ActionsShared& shared, std::uint64_t ticket, const CancelFlag& flag,
                              std::expected<PreparedAudio, ActionError> result,
                              std::chrono::steady_clock::time_point requested, bool announce) {
  std::unique_lock lock(shared.tickets_mutex);
  if (!shared.holds_flag_locked(ticket, flag) || flag.cancelled()) {
    return;
  }
  std::optional<QueuePolicy> policy;
  ActionSlot slot;
  // The check above proved the entry exists, so the subscript adds none. A policy here means play
  // came before the audio was done.
  if (auto* pending = std::get_if<ticket::Pending>(&shared.tickets[ticket])) {
    policy = std::exchange(pending->policy, std::nullopt);
    slot = pending->slot;
  }
  if (!result) {
    // Erased before the failure is sent, so a listener that reacts by preparing the same number
    // doesn't lose its new entry.
    shared.tickets.erase(ticket);
    lock.unlock();
    if (policy) {
      slot.release();
    }
    const ActionError& error = result.error();
    kLog.warn("voice.actions.failed", {{"ticket", ticket},
                                       {"code", error.error.code_name()},
                                       {"reason", error.reason.value_or("")},
                                       {"error", error.error.display()}});
    shared.post_failure(ticket, error);
    return;
  }
  PreparedAudio audio = std::move(*result);
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - requested);
  kLog.debug("voice.actions.prepared", {{"ticket", ticket},
                                        {"audio_ms", audio.audio_ms()},
                                        {"cached", audio.cached},
                                        {"ms", static_cast<std::int64_t>(since.count())}});
  const std::optional<ActionAnswer> prepared =
      announce ? std::optional(stamp_action_event(answer::Prepared{audio.audio_ms(), audio.cached}, ticket)) : std::nullopt;
  if (!policy) {
    shared.tickets[ticket] = ticket::Ready{std::move(audio), ++shared.ready_seq};
    std::vector<std::uint64_t> dropped;
    // Drops the oldest Ready tickets, by lowest seq, until both limits hold. With fewer than two
    // left it stops, so a single ticket over the byte limit stays; if two exceed it together, the
    // older goes.
    while (true) {
      std::size_t count = 0;
      std::uint64_t bytes = 0;
      auto oldest = shared.tickets.end();
      for (auto it = shared.tickets.begin(); it != shared.tickets.end(); ++it) {
        if (const auto* ready = std::get_if<ticket::Ready>(&it->second)) {
          ++count;
          bytes += ready->audio.samples ? ready->audio.samples->size() * sizeof(float) : 0;
          if (oldest == shared.tickets.end() || ready->seq < std::get<ticket::Ready>(oldest->second).seq) {
            oldest = it;
          }
        }
      }
      if (count < 2 || (count <= kMaxReadyTickets && bytes <= kMaxReadyBytes)) {
        break;
      }
      dropped.push_back(oldest->first);
      shared.tickets.erase(oldest);
    }
    lock.unlock();
    // Dropped tickets get no answer of their own; a later play on one fails with "unknown_ticket".
    for (std::uint64_t gone : dropped) {
      kLog.warn("voice.actions.prepared_dropped", {{"ticket", gone}});
    }
    if (prepared) {
      shared.send_answer(*prepared);
    }
    return;
  }
  // Entry and job keep the flag and slot of the Pending entry, so cancel still works. The lock is
  // let go before posting, which may need it to undo the entry.
  shared.tickets[ticket] = ticket::Playing{flag, slot};
  lock.unlock();
  if (prepared) {
    shared.send_answer(*prepared);
  }
  shared.post_to_action_output(output_job::Play{ticket, *policy, std::move(audio), flag, slot});
}

void act_fast_worker(ActionsShared& shared, async::QueueReceiver<FastJob>& jobs) {
  while (auto next = jobs.blocking_recv()) {
    std::visit(
        [&](auto& job) {
          using J = std::decay_t<decltype(job)>;
          if constexpr (std::is_same_v<J, fast_job::Prepare>) {
            auto started = start_prepare_job(shared, job);
            if (!started) {
              return;
            }
            // A hit skips the synthesis queues. The stored samples are paired with this request's
            // own volume.
            if (auto hit = shared.store.get(started->plan.key)) {
              complete_prepared_ticket(shared, job.ticket, job.flag,
                                       PreparedAudio{hit->samples, hit->rate, started->plan.volume, true},
                                       started->requested, true);
              return;
            }
            // The job alone goes on; the plan made here served the cache lookup.
            shared.post_action_job(std::move(job), true);
          } else if constexpr (std::is_same_v<J, fast_job::Stream>) {
            if (job.flag.cancelled()) {
              return;
            }
            auto plan = plan_speak(shared, job.text);
            // A stream's errors go down its chunk channel rather than out as an answer.
            if (!plan) {
              (void)job.chunks.try_send(stream_chunk::Error{plan.error()});
              return;
            }
            if (auto hit = shared.store.get(plan->key)) {
              (void)job.chunks.try_send(stream_chunk::Start{plan->volume});
              (void)job.chunks.try_send(stream_chunk::Samples{*hit->samples, hit->rate});
              (void)job.chunks.try_send(stream_chunk::End{});
              return;
            }
            shared.post_action_job(std::move(job), true);
          } else if constexpr (std::is_same_v<J, fast_job::Prerender>) {
            // Prerenders take the non-immediate queue and aren't planned or looked up here.
            shared.post_action_job(std::move(job), false);
          } else if constexpr (std::is_same_v<J, fast_job::Sound>) {
            if (job.flag.cancelled()) {
              return;
            }
            // In the completions below prepare_only decides on the Prepared answer: a sound posted
            // with a policy goes to playback without one.
            auto resolved = voice_audio::resolve_sound_path(job.path);
            if (!resolved) {
              complete_prepared_ticket(shared, job.ticket, job.flag,
                                       std::unexpected(ActionError{resolved.error().error, resolved.error().code}),
                                       job.requested, job.prepare_only);
              return;
            }
            // Here volume is in the key, unlike speech, and a hit goes on with volume 1.0. A new
            // output rate also gives a new key.
            const PlanKey key = sound_cache_key(*resolved, shared.output_rate.load(), job.volume);
            if (auto hit = shared.store.get(key)) {
              complete_prepared_ticket(shared, job.ticket, job.flag, PreparedAudio{hit->samples, hit->rate, 1.0F, true},
                                       job.requested, job.prepare_only);
              return;
            }
            job.resolved = std::move(*resolved);
            shared.post_action_job(std::move(job), true);
          } else {
            const voice_core::Lang lang = resolve_action_lang(shared, job.lang);
            auto quality = ensure_model_downloaded(shared, lang);
            if (!quality) {
              report_warm_failure(shared, lang, quality.error());
              return;
            }
            if (shared.context.pool->is_loaded(lang, *quality)) {
              shared.send_answer(stamp_action_event(answer::EngineReady{lang, *quality, 0, true}, 0));
              return;
            }
            // The resolved language is posted, so a preset changed while the job waits doesn't
            // alter which language it warms.
            shared.post_action_job(fast_job::Warm{lang}, true);
          }
        },
        *next);
  }
}

}  // namespace qv::voice_runtime
