// qv/voice_runtime/actions/synth_lane.cpp - queue A before B, prepare, stream, prerender, warm, sounds.
#include <chrono>
#include <fmt/format.h>
#include <fstream>

#include "qv/log/log.hpp"
#include "qv/voice_audio/resampler.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"
#include "qv/voice_runtime/engines/post_chain.hpp"
#include "qv/voice_runtime/engines/voice_states.hpp"

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};
constexpr std::size_t kResampleBlock = 1024;

// Keeps the reader's engine from eviction while an action synthesises.
class ProtectReader {
 public:
  explicit ProtectReader(ActionsShared& shared) : pool_(*shared.context.pool) {
    pool_.set_protected_engine(reader_engine_key(shared));
  }
  // Clears the protection instead of restoring an earlier one, so two guards on the same pool must
  // not overlap.
  ~ProtectReader() { pool_.set_protected_engine(std::nullopt); }
  ProtectReader(const ProtectReader&) = delete;
  ProtectReader& operator=(const ProtectReader&) = delete;

 private:
  EnginePool& pool_;
};

ActionError too_long() {
  return {voice_core::VoiceError(voice_core::Code::InvalidInput,
                                 fmt::format("más de {} ms de audio", kMaxActionAudioSeconds * 1000)),
          "audio_too_long"};
}

// Returns the audio of the whole phrase, from the store if it is there. Audio cut at the limit is
// an error here and is not stored, whereas run_stream lets it play. The volume is not applied to
// the samples but returned beside them, so one stored entry stays unscaled.
std::expected<PreparedAudio, ActionError> prerender_text(ActionsShared& shared, const SpeakPlan& plan,
                                                         const CancelFlag& flag) {
  if (auto hit = shared.store.get(plan.key)) {
    return PreparedAudio{hit->samples, hit->rate, plan.volume, true};
  }
  auto made = synthesize_action(shared, plan, flag, nullptr);
  if (!made) {
    return std::unexpected(made.error());
  }
  if (made->cut) {
    return std::unexpected(too_long());
  }
  shared.store.insert(plan.key, made->samples, made->rate);
  return PreparedAudio{made->samples, made->rate, plan.volume, false};
}

// Sends Start, then samples, then End or Error. ActionOutputLane::stream relies on this order,
// because it sets the volume when the first samples make it claim the output. A cancelled job gets
// no closing chunk.
void run_stream(ActionsShared& shared, fast_job::Stream& job) {
  if (job.flag.cancelled()) {
    return;
  }
  auto plan = plan_speak(shared, job.text);
  if (!plan) {
    (void)job.chunks.try_send(stream_chunk::Error{plan.error()});
    return;
  }
  (void)job.chunks.try_send(stream_chunk::Start{plan->volume});
  if (auto hit = shared.store.get(plan->key)) {
    (void)job.chunks.try_send(stream_chunk::Samples{*hit->samples, hit->rate});
    (void)job.chunks.try_send(stream_chunk::End{});
    return;
  }
  auto made = synthesize_action(shared, *plan, job.flag, &job.chunks);
  if (!made) {
    if (made.error().error.code() != voice_core::Code::Cancelled) {
      (void)job.chunks.try_send(stream_chunk::Error{made.error()});
    }
    return;
  }
  // The truncated audio has already been streamed, so the job still ends normally. It is kept out
  // of the store, or a later request would get the short version as a hit.
  if (made->cut) {
    kLog.warn("voice.actions.stream_truncated", {{"ticket", job.ticket}});
  } else {
    shared.store.insert(plan->key, made->samples, made->rate);
  }
  (void)job.chunks.try_send(stream_chunk::End{});
}

void run_prepare(ActionsShared& shared, const fast_job::Prepare& job) {
  auto started = start_prepare_job(shared, job);
  if (!started) {
    return;
  }
  complete_prepared_ticket(shared, job.ticket, job.flag, prerender_text(shared, started->plan, job.flag),
                           started->requested, true);
}

// Loads an engine ahead of use. The model check comes first because it yields the quality that the
// pool is then asked for. An engine that is already loaded is answered at once with 0 ms.
void run_warm(ActionsShared& shared, const fast_job::Warm& job) {
  const voice_core::Lang lang = resolve_action_lang(shared, job.lang);
  auto quality = ensure_model_downloaded(shared, lang);
  if (!quality) {
    report_warm_failure(shared, lang, quality.error());
    return;
  }
  EnginePool& pool = *shared.context.pool;
  if (pool.is_loaded(lang, *quality)) {
    shared.send_answer(stamp_action_event(answer::EngineReady{lang, *quality, 0, true}, 0));
    return;
  }
  const EngineKey reader = reader_engine_key(shared);
  const LoadedEngines loaded = pool.loaded();
  const std::size_t n = loaded.keys.size();
  const std::size_t others = static_cast<std::size_t>(std::count_if(
      loaded.keys.begin(), loaded.keys.end(), [&reader](const EngineKey& key) { return !(key == reader); }));
  // Loading one more engine evicts n + 1 - capacity others. With capacity 2 and two loaded, one
  // must go, which works if one of them is not the reader's. With capacity 1 holding the reader's
  // engine, others is 0 and the load is refused. The comparison also keeps the unsigned
  // subtraction from wrapping.
  const std::size_t evictions = n + 1 >= loaded.capacity ? n + 1 - loaded.capacity : 0;
  if (others < evictions) {
    report_warm_failure(shared, lang,
                        {voice_core::VoiceError(voice_core::Code::EngineInit, "cargarlo desalojaría el motor del lector"),
                         "reader_engine"});
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  std::expected<EngineHandle, voice_core::VoiceError> engine;
  {
    // The check above only counts engines; this guard tells the pool which one must stay while it
    // makes room.
    ProtectReader protect(shared);
    engine = pool.get_or_load(lang, *quality);
  }
  if (!engine) {
    report_warm_failure(shared, lang, {engine.error(), std::nullopt});
    return;
  }
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  kLog.info("voice.actions.engine_warmed",
            {{"lang", voice_core::lang_code(lang)}, {"quality", voice_core::quality_name(*quality)}, {"ms", ms}});
  shared.send_answer(stamp_action_event(answer::EngineReady{lang, *quality, ms, false}, 0));
}

// Reads, decodes, resamples and scales a sound file, then stores the result. The path is resolved
// only if the job does not already carry a resolved file.
std::expected<PreparedAudio, ActionError> decode_sound_job(ActionsShared& shared, fast_job::Sound& job) {
  if (!job.resolved) {
    auto resolved = voice_audio::resolve_sound_path(job.path);
    if (!resolved) {
      return std::unexpected(ActionError{resolved.error().error, resolved.error().code});
    }
    job.resolved = std::move(*resolved);
  }
  const voice_audio::SoundFile& sound = *job.resolved;
  std::ifstream file(sound.path, std::ios::binary);
  if (!file) {
    auto error = voice_audio::sound_io_error(sound.path, std::make_error_code(std::errc::no_such_file_or_directory));
    return std::unexpected(ActionError{error.error, error.code});
  }
  // Room for one byte beyond the limit: a file of exactly the limit leaves gcount() at the limit
  // and passes, while a longer one fills the extra byte and is refused without its size being
  // asked for.
  std::vector<std::byte> bytes(voice_audio::kMaxSoundFileBytes + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > voice_audio::kMaxSoundFileBytes) {
    return std::unexpected(ActionError{voice_core::VoiceError(voice_core::Code::SoundTooLarge,
                                                              fmt::format("{} bytes (tope {})", bytes.size(),
                                                                          voice_audio::kMaxSoundFileBytes)),
                                       "file_too_large"});
  }
  // This stop flag is never set, so a decode that has begun is not cancelled through it.
  std::atomic<bool> never{false};
  auto decoded = voice_audio::decode_sound(bytes, never);
  if (!decoded) {
    return std::unexpected(ActionError{decoded.error().error, decoded.error().code});
  }
  if (decoded->rate == 0) {
    return std::unexpected(ActionError{voice_core::VoiceError(voice_core::Code::InvalidInput, "sample_rate = 0"), std::nullopt});
  }
  // output_rate can still be 0 if ensure_output has not yet opened a device that reports a rate;
  // 48000 is assumed then, as in sound_cache_key.
  const std::uint32_t out_rate = shared.output_rate.load() == 0 ? 48000 : shared.output_rate.load();
  std::vector<float> samples = std::move(decoded->samples);
  if (out_rate != decoded->rate && !samples.empty()) {
    auto resampler = voice_audio::build_resampler(decoded->rate, out_rate);
    if (!resampler) {
      return std::unexpected(ActionError{voice_core::VoiceError(voice_core::Code::InvalidInput,
                                                                fmt::format("resampleo: {}", resampler.error().detail())),
                                         std::nullopt});
    }
    std::vector<float> out;
    const voice_audio::ResampleSink collect = [&out](std::span<const float> block, std::uint64_t) {
      out.insert(out.end(), block.begin(), block.end());
    };
    // The last block may be short: 2500 samples are fed as 1024, 1024 and 452.
    for (std::size_t at = 0; at < samples.size(); at += kResampleBlock) {
      resampler->feed(std::span(samples).subspan(at, std::min(kResampleBlock, samples.size() - at)), 0, collect);
    }
    // Without the flush, samples still held inside the resampler would be missing from the end of
    // the sound.
    resampler->flush(0, collect);
    samples = std::move(out);
  }
  // The volume is multiplied into the samples here, so the returned audio carries a volume of 1.0;
  // passing the real one on would apply it twice.
  const float volume = sound_volume(job.volume);
  for (float& sample : samples) {
    sample *= volume;
  }
  kLog.debug("voice.actions.sound_decoded", {{"ticket", job.ticket}, {"rate", out_rate}});
  auto shared_samples = std::make_shared<const std::vector<float>>(std::move(samples));
  shared.store.insert(sound_cache_key(sound, shared.output_rate.load(), job.volume), shared_samples, out_rate);
  return PreparedAudio{shared_samples, out_rate, 1.0F, false};
}

// Called by action_synth_loop after synth_mutex is released, so a slow job does not hold up code
// that queues more work.
void run_job(ActionsShared& shared, SynthJob& next) {
  std::visit(
      [&](auto& job) {
        using J = std::decay_t<decltype(job)>;
        if constexpr (std::is_same_v<J, fast_job::Prepare>) {
          run_prepare(shared, job);
        } else if constexpr (std::is_same_v<J, fast_job::Stream>) {
          run_stream(shared, job);
        } else if constexpr (std::is_same_v<J, fast_job::Prerender>) {
          auto plan = plan_speak(shared, job.text);
          // Audio that is already stored needs no work. A prerender has no ticket to answer, so
          // failures are only logged, and with no flag of its own it watches shared.stop_flag.
          if (plan && shared.store.get(plan->key)) {
            return;
          }
          auto made = plan ? prerender_text(shared, *plan, shared.stop_flag) : std::unexpected(plan.error());
          if (!made) {
            kLog.warn("voice.actions.prerender_failed", {{"code", made.error().error.code_name()},
                                                         {"reason", made.error().reason.value_or("")},
                                                         {"error", made.error().error.display()}});
          }
        } else if constexpr (std::is_same_v<J, fast_job::Sound>) {
          if (job.flag.cancelled()) {
            return;
          }
          complete_prepared_ticket(shared, job.ticket, job.flag, decode_sound_job(shared, job), job.requested,
                                   job.prepare_only);
        } else {
          run_warm(shared, job);
        }
      },
      next);
}

}  // namespace

// Runs one phrase through the engine, the post chain and the capped sink. The samples are
// collected even when chunks is given and blocks are also forwarded, so a streaming caller still
// gets the whole audio back to store. The reader's engine stays protected for the whole call,
// since loading this voice may need room in the pool.
std::expected<SynthesizedAction, ActionError> synthesize_action(ActionsShared& shared, const SpeakPlan& plan,
                                                                const CancelFlag& flag,
                                                                async::QueueSender<StreamChunk>* chunks) {
  ProtectReader protect(shared);
  auto engine_voice =
      reload_voice_state(*shared.context.pool, plan.lang, plan.quality, plan.voice, shared.context.voices,
                         shared.context.configured_quality);
  if (!engine_voice) {
    return std::unexpected(ActionError{engine_voice.error(), std::nullopt});
  }
  const std::uint32_t rate = engine_voice->engine->info().sample_rate;
  auto chain = PostChain::create(plan.speed, rate, plan.master);
  if (!chain) {
    return std::unexpected(ActionError{chain.error(), std::nullopt});
  }
  voice_engine::ChunkSink forward;
  if (chunks != nullptr) {
    // Each block is copied into its own chunk, because the chunk outlives this call. The result is
    // false when the chunk could not be queued.
    forward = [chunks, rate](std::span<const float> block) {
      return chunks->try_send(stream_chunk::Samples{std::vector<float>(block.begin(), block.end()), rate}) ==
             async::TrySend::Sent;
    };
  }
  // The cap counts samples, not time: a limit of 10 s at 24000 Hz would be 240000.
  CappedSink sink(flag, static_cast<std::size_t>(kMaxActionAudioSeconds) * rate, std::move(forward));
  const voice_engine::ChunkSink capped = sink.as_sink();
  auto done = engine_voice->engine->synthesize(plan.text, voice_engine::VoiceRef{engine_voice->voice}, plan.options,
                                               [&](std::span<const float> block) { return chain->process(block, capped); });
  if (!done) {
    return std::unexpected(ActionError{done.error(), std::nullopt});
  }
  // Lets the chain finish its output after the last engine block. Once the cap is reached or the
  // job is cancelled, that tail is not wanted.
  if (!sink.limit_reached() && !flag.cancelled()) {
    (void)chain->finish(capped);
  }
  // Tested before the empty check, because a job cancelled early may have no samples either and
  // must not be reported as an empty phrase.
  if (flag.cancelled()) {
    return std::unexpected(ActionError{voice_core::VoiceError(voice_core::Code::Cancelled), std::nullopt});
  }
  if (sink.collected().empty()) {
    return std::unexpected(
        ActionError{voice_core::VoiceError(voice_core::Code::Synthesis, "la frase no produjo audio"), "empty"});
  }
  const bool cut = sink.limit_reached();
  return SynthesizedAction{std::make_shared<const std::vector<float>>(sink.take_collected()), rate, cut};
}

// Takes one job at a time. Queue A is looked at first on each pass, and queue B is served only
// when A is empty and the reader is silent, so background work does not start during speech.
// Closing makes the loop return without running jobs that are still queued.
void action_synth_loop(ActionsShared& shared) {
  while (true) {
    SynthJob job;
    {
      std::unique_lock lock(shared.synth_mutex);
      while (true) {
        if (shared.synth_closed) {
          return;
        }
        if (!shared.queue_a.empty()) {
          job = std::move(shared.queue_a.front());
          shared.queue_a.pop_front();
          break;
        }
        if (shared.queue_b.empty()) {
          shared.synth_changed.wait(lock);
          continue;
        }
        bool reader_speaking = false;
        {
          // arbiter.mutex is taken while synth_mutex is held. Code that needs both must take them
          // in this order, or the two threads can deadlock.
          std::lock_guard arbiter(shared.arbiter.mutex);
          reader_speaking = shared.arbiter.reader_speaking;
        }
        // The wait is timed so that the end of the reader's speech is noticed even without a
        // signal on synth_changed. After waking, the loop starts again with queue A, so a job that
        // arrived there goes first.
        if (reader_speaking) {
          (void)shared.synth_changed.wait_until(lock, shared.clock, shared.clock.mono_deadline(kQueueBPollMs));
          continue;
        }
        job = std::move(shared.queue_b.front());
        shared.queue_b.pop_front();
        break;
      }
    }
    run_job(shared, job);
  }
}

}  // namespace qv::voice_runtime
