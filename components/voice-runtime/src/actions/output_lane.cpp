// qv/voice_runtime/actions/output_lane.cpp - taking the output from the reader and playing actions.
#include <chrono>

#include "qv/log/log.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};
// Longest time played_frames() may stay unchanged in finish_playback before the device counts as
// stalled.
constexpr std::int64_t kActionStallMs = 2000;

PlayOutcome cancelled() { return {PlayOutcome::Kind::Cancelled, std::nullopt}; }
PlayOutcome failed(ActionError error) { return {PlayOutcome::Kind::Failed, std::move(error)}; }
PlayOutcome device_failure(std::string text) {
  return failed({voice_core::VoiceError(voice_core::Code::AudioDevice, std::move(text)), std::nullopt});
}

// Turns seconds into whole milliseconds, rounding down: 0.0125 s becomes 12. A negative or unknown
// latency counts as 0, so the result can be added to timestamps as it is.
std::uint64_t latency_ms(const voice_audio::AudioOutput& output) {
  const auto latency = output.latency();
  return latency ? static_cast<std::uint64_t>(std::max(latency->count(), 0.0) * 1000.0) : 0;
}

}  // namespace

// Progress of one job. first_write tells this job's audio from earlier audio on the same open
// output, and started_posted keeps Started to one event.
struct ActionOutputLane::Playback {
  bool written = false;
  bool started_posted = false;
  std::chrono::steady_clock::time_point first_write;
};

ActionOutputLane::ActionOutputLane(ActionsShared& shared, OutputFactory factory)
    : shared_(shared), factory_(std::move(factory)) {}

// Jobs run one after another on the calling thread, and the output stays open between them. It is
// destroyed once the queue closes.
void ActionOutputLane::run(async::QueueReceiver<OutputJob>& jobs) {
  while (auto job = jobs.blocking_recv()) {
    handle(*job);
  }
  output_.reset();
}

// Opens the device on first use and keeps it for later jobs; after a reset the next call opens a
// new one. The rate published here is the one decode_sound_job resamples to.
std::optional<voice_core::VoiceError> ActionOutputLane::ensure_output() {
  if (output_) {
    return std::nullopt;
  }
  auto opened = factory_();
  if (!opened) {
    return opened.error();
  }
  output_ = std::move(*opened);
  if (auto rate = output_->sample_rate()) {
    shared_.output_rate.store(*rate);
  }
  return std::nullopt;
}

// Claims the output from the reader. Duck starts at once over the reader, Interrupt cancels the
// reader and waits for it to stop speaking, and Wait turns into ducking after a limit. The slot is
// consumed on both exits, so a caller that gets false must not release it, and one that gets true
// relies on handle to clear the arbiter afterwards.
bool ActionOutputLane::acquire_output(QueuePolicy policy, const CancelFlag& flag, const ActionSlot& slot) {
  OutputArbiter& arbiter = shared_.arbiter;
  async::Clock& clock = shared_.clock;
  std::unique_lock lock(arbiter.mutex);
  bool duck = policy == QueuePolicy::Duck;
  if (policy == QueuePolicy::Interrupt && arbiter.reader_interrupt) {
    arbiter.reader_interrupt->cancel();
  }
  const std::int64_t started = clock.mono_ms();
  while (!duck && arbiter.reader_speaking) {
    // Elapsed time is cut to whole seconds: with a limit of 3, 3999 ms still waits and 4000 ms
    // ducks.
    if (policy == QueuePolicy::Wait && (clock.mono_ms() - started) / 1000 > kWaitToDuckSeconds) {
      kLog.debug("voice.actions.wait_to_duck");
      duck = true;
      break;
    }
    (void)arbiter.changed.wait_until(lock, clock, clock.mono_deadline(kArbiterPollMs));
    // The wait above is bounded by kArbiterPollMs, so cancellation is noticed even if nobody
    // signals changed.
    if (flag.cancelled()) {
      slot.consume_locked();
      arbiter.changed.notify_all();
      return false;
    }
  }
  slot.consume_locked();
  arbiter.action_active = true;
  arbiter.ducked = duck;
  arbiter.changed.notify_all();
  return true;
}

// Sends Started once the device is playing this job. A playing_since() older than first_write
// belongs to earlier audio and does not count. An idle output does, because a short clip can begin
// and end between two polls; without a usable start time, now is taken. Latency is added so the
// event carries the moment the sound is heard.
void ActionOutputLane::post_started_if_due(Playback& playback, std::uint64_t ticket) {
  if (!playback.written || playback.started_posted || !output_) {
    return;
  }
  auto since = output_->playing_since();
  const bool idle = output_->is_idle();
  if ((!since || *since < playback.first_write) && !idle) {
    return;
  }
  const auto at = since && *since >= playback.first_write ? *since : std::chrono::steady_clock::now();
  const std::uint64_t latency = latency_ms(*output_);
  playback.started_posted = true;
  shared_.send_answer(
      stamp_action_event(answer::Started{latency}, ticket, at + std::chrono::milliseconds(latency)));
}

// Polls until the output is idle, then waits out the latency and sends Ended. Needs an open
// output_.
PlayOutcome ActionOutputLane::finish_playback(Playback& playback, std::uint64_t ticket, const CancelFlag& flag) {
  async::Clock& clock = shared_.clock;
  if (auto flushed = output_->flush(); !flushed) {
    return device_failure(flushed.error().display());
  }
  std::optional<std::uint64_t> frames = output_->played_frames();
  std::int64_t moved_at = clock.mono_ms();
  while (true) {
    post_started_if_due(playback, ticket);
    if (flag.cancelled()) {
      return cancelled();
    }
    if (auto error = output_->stream_error()) {
      return device_failure(error->code() == voice_core::Code::AudioDevice ? error->detail() : error->display());
    }
    if (output_->is_idle()) {
      break;
    }
    // A device that reports no frame count skips the stall check. Otherwise each change of the
    // count restarts the timer.
    if (auto played = output_->played_frames()) {
      if (played != frames) {
        frames = played;
        moved_at = clock.mono_ms();
      } else if (clock.mono_ms() - moved_at >= kActionStallMs) {
        return device_failure("la salida dejó de consumir audio");
      }
    }
    clock.sleep_thread_for(kStreamPollMs);
  }
  // The output may have gone idle after the check at the top of the loop; this call still gets
  // Started out before Ended. If nothing was written, Started is not sent at all.
  post_started_if_due(playback, ticket);
  const std::uint64_t latency = latency_ms(*output_);
  auto end = output_->ends_at().value_or(std::chrono::steady_clock::now()) + std::chrono::milliseconds(latency);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
  // Sleeps in slices so that cancellation is noticed. With 50 ms left and a 20 ms poll the sleeps
  // would be 20, 20 and 10.
  while (left > 0) {
    if (flag.cancelled()) {
      return cancelled();
    }
    clock.sleep_thread_for(std::min<std::int64_t>(left, kStreamPollMs));
    left -= kStreamPollMs;
  }
  // The ticket leaves the table before Ended goes out, so a stop in between cannot answer it
  // Failed after it was heard.
  {
    std::lock_guard lock(shared_.tickets_mutex);
    (void)shared_.remove_ticket_if_same_locked(ticket, flag);
  }
  shared_.send_answer(stamp_action_event(answer::Ended{latency}, ticket, end));
  return {};
}

// taken becomes true only once the arbiter is held, and tells handle to give the output back. A
// job cancelled before that releases its slot here, while a failed acquire_output has already
// consumed it.
PlayOutcome ActionOutputLane::play(output_job::Play& job, bool& taken) {
  if (job.flag.cancelled()) {
    job.slot.release();
    return cancelled();
  }
  if (!acquire_output(job.policy, job.flag, job.slot)) {
    return cancelled();
  }
  taken = true;
  if (auto error = ensure_output()) {
    return failed({*error, std::nullopt});
  }
  output_->set_volume(job.audio.gain);
  Playback playback;
  if (job.audio.samples && !job.audio.samples->empty()) {
    if (auto written = output_->write(*job.audio.samples, job.audio.rate); !written) {
      return failed({written.error(), std::nullopt});
    }
    playback.written = true;
    playback.first_write = std::chrono::steady_clock::now();
  }
  return finish_playback(playback, job.ticket, job.flag);
}

// Claims the output at the first Samples chunk, not at the start, so the reader can keep speaking
// while the phrase is still being synthesised.
PlayOutcome ActionOutputLane::stream(output_job::Stream& job, bool& taken) {
  async::Clock& clock = shared_.clock;
  const auto give_up = [&](PlayOutcome outcome) {
    if (!taken) {
      job.slot.release();
    }
    return outcome;
  };
  if (job.flag.cancelled()) {
    return give_up(cancelled());
  }
  float volume = 1.0F;
  Playback playback;
  std::optional<voice_core::VoiceError> open_error;
  while (true) {
    auto got = job.chunks.blocking_recv_until(clock, clock.mono_deadline(kStreamPollMs));
    if (got.timed_out()) {
      post_started_if_due(playback, job.ticket);
      if (job.flag.cancelled()) {
        return give_up(cancelled());
      }
      continue;
    }
    // run_stream sends neither End nor Error when it is cancelled, so a channel that closes early
    // is treated as cancellation, not as a failure.
    if (got.closed) {
      return give_up(cancelled());
    }
    StreamChunk& chunk = *got.value;
    if (auto* start = std::get_if<stream_chunk::Start>(&chunk)) {
      volume = start->volume;
    } else if (auto* samples = std::get_if<stream_chunk::Samples>(&chunk)) {
      if (!taken) {
        if (!acquire_output(job.policy, job.flag, job.slot)) {
          return cancelled();
        }
        taken = true;
        // An opening failure is kept instead of returned: the loop goes on draining chunks and
        // reports it at End, unless the job ends earlier for another reason.
        open_error = ensure_output();
        if (!open_error) {
          output_->set_volume(volume);
        }
      }
      if (!open_error && !samples->samples.empty()) {
        if (auto written = output_->write(samples->samples, samples->rate); !written) {
          return failed({written.error(), std::nullopt});
        }
        if (!playback.written) {
          playback.written = true;
          playback.first_write = std::chrono::steady_clock::now();
        }
        post_started_if_due(playback, job.ticket);
      }
    } else if (auto* error = std::get_if<stream_chunk::Error>(&chunk)) {
      if (error->error.error.code() == voice_core::Code::Cancelled) {
        return give_up(cancelled());
      }
      return give_up(failed(error->error));
    } else {
      if (open_error) {
        return failed({*open_error, std::nullopt});
      }
      if (!playback.written) {
        return give_up(failed({voice_core::VoiceError(voice_core::Code::Synthesis, "la frase no produjo audio"), "empty"}));
      }
      return finish_playback(playback, job.ticket, job.flag);
    }
  }
}

void ActionOutputLane::handle(OutputJob& job) {
  if (std::holds_alternative<output_job::WarmOutput>(job)) {
    if (auto error = ensure_output()) {
      kLog.warn("voice.actions.warm_failed", {{"error", error->display()}});
      output_.reset();
    }
    return;
  }
  const bool is_play = std::holds_alternative<output_job::Play>(job);
  const std::uint64_t ticket = is_play ? std::get<output_job::Play>(job).ticket : std::get<output_job::Stream>(job).ticket;
  const CancelFlag flag = is_play ? std::get<output_job::Play>(job).flag : std::get<output_job::Stream>(job).flag;
  const ActionSlot slot = is_play ? std::get<output_job::Play>(job).slot : std::get<output_job::Stream>(job).slot;
  bool taken = false;
  PlayOutcome outcome;
  try {
    outcome = is_play ? play(std::get<output_job::Play>(job), taken) : stream(std::get<output_job::Stream>(job), taken);
  } catch (...) {
    // An exception fails this job without ending the lane. The AudioDevice code makes the steps
    // below drop the output, so the next job opens a fresh one.
    kLog.error("voice.actions.out_panicked", {{"ticket", ticket}});
    if (!taken) {
      slot.release();
    }
    outcome = failed({voice_core::VoiceError(voice_core::Code::AudioDevice, "la salida de las acciones entró en pánico"),
                      std::nullopt});
  }
  // This has to come before the arbiter is cleared below, or leftover audio could sound over the
  // reader.
  if (outcome.kind != PlayOutcome::Kind::Done && output_) {
    output_->stop();
  }
  if (outcome.kind == PlayOutcome::Kind::Failed) {
    const ActionError& error = *outcome.error;
    kLog.warn("voice.actions.play_failed",
              {{"ticket", ticket}, {"code", error.error.code_name()}, {"error", error.error.display()}});
    shared_.post_failure(ticket, error);
    if (error.error.code() == voice_core::Code::AudioDevice) {
      output_.reset();
    }
  }
  if (taken) {
    std::lock_guard lock(shared_.arbiter.mutex);
    shared_.arbiter.action_active = false;
    shared_.arbiter.ducked = false;
    shared_.arbiter.changed.notify_all();
  }
  // After a normal finish the ticket is already gone; this removal serves the cancelled and failed
  // paths.
  std::lock_guard lock(shared_.tickets_mutex);
  (void)shared_.remove_ticket_if_same_locked(ticket, flag);
}

}  // namespace qv::voice_runtime
