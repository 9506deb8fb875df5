// qv/voice_runtime/reader/playback.cpp - reader synthesis into chunk queues, and their playback.
#include "qv/voice_runtime/reader/playback.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/voice_runtime/engines/voice_states.hpp"

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};
constexpr std::string_view kBeepMarkUtf8 = "\xEE\x80\x81";  // U+E001
constexpr float kBeepAmplitude = 0.12589255F;               // −18 dBFS
constexpr float kVolumeEpsilon = 1.1920929e-7F;

// Limits the options to temperature 0 to 2 and speed 0.5 to 2, so a speed of 3 becomes 2. NaN is
// dealt with separately because clamp would let it through. A null selection gives the default
// options.
voice_core::SynthOptions engine_options(const std::shared_ptr<const VoiceSelection>& selection) {
  voice_core::SynthOptions options = selection ? selection->synth : voice_core::SynthOptions{};
  if (options.temperature && std::isnan(*options.temperature)) {
    options.temperature.reset();
  } else if (options.temperature) {
    options.temperature = std::clamp(*options.temperature, 0.0F, 2.0F);
  }
  options.speed = std::isnan(options.speed) ? 1.0F : std::clamp(options.speed, 0.5F, 2.0F);
  return options;
}

// The pieces of a text around its beep marks: an empty string stands for a beep.
struct Segment {
  // Tells the two kinds apart; text is left empty when this is set.
  bool beep = false;
  std::string text;
};

// Cuts the text at the marks and trims each piece: "hola", mark, "amigo" gives text, beep, text.
// Blank pieces are left out, so a mark at the start yields the beep first and two adjacent marks
// yield two beeps.
std::vector<Segment> segments_of(std::string_view text) {
  std::vector<Segment> out;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t mark = text.find(kBeepMarkUtf8, start);
    const std::string_view piece = text.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start);
    // Every piece but the first follows a mark, so its beep goes in before it.
    if (!first) {
      out.push_back({true, {}});
    }
    first = false;
    const std::string_view trimmed = text::trim(piece);
    if (!trimmed.empty()) {
      out.push_back({false, std::string(trimmed)});
    }
    if (mark == std::string_view::npos) {
      return out;
    }
    start = mark + kBeepMarkUtf8.size();
  }
}

// Gives any output error the AudioDevice code, on which play() discards the output so that it is
// opened afresh.
voice_core::VoiceError as_device_error(const voice_core::VoiceError& error) {
  return error.code() == voice_core::Code::AudioDevice ? error
                                                       : voice_core::VoiceError(voice_core::Code::AudioDevice, error.display());
}

}  // namespace

// The first device set is kept and later calls change nothing. The synthesis side writes the cell
// and the playback side reads it, hence the mutex.
void DeviceCell::set(const voice_core::DeviceSpec& device) {
  std::lock_guard lock(mutex_);
  if (!device_) {
    device_ = device;
  }
}

std::optional<voice_core::DeviceSpec> DeviceCell::get() const {
  std::lock_guard lock(mutex_);
  return device_;
}

// A quarter second of 1000 Hz tone with fades of 10 ms that avoid clicks at the ends. At 24000 Hz
// that is 6000 samples with 240 in each fade. Rates under 8000, including 0, are treated as 8000.
std::vector<float> moderation_beep(std::uint32_t rate) {
  const std::uint32_t hz = std::max<std::uint32_t>(rate, 8000);
  const std::size_t length = hz / 4;
  const std::size_t fade = std::max<std::size_t>(hz / 100, 1);
  std::vector<float> beep(length);
  for (std::size_t i = 0; i < length; ++i) {
    float gain = 1.0F;
    if (i < fade) {
      gain = static_cast<float>(i) / static_cast<float>(fade);
    } else if (length - 1 - i < fade) {
      gain = static_cast<float>(length - 1 - i) / static_cast<float>(fade);
    }
    beep[i] = kBeepAmplitude * gain *
              static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / hz));
  }
  return beep;
}

ReaderSynth::ReaderSynth(std::shared_ptr<EnginePool> pool, VoiceStore voices, voice_core::Quality start_quality)
    : pool_(std::move(pool)), voices_(std::move(voices)), start_quality_(start_quality) {}

// The play request goes out before synthesis starts, so playback can begin with the first chunk.
// The chunk queue is unbounded, so a slow output does not hold up synthesis. The loop ends when
// the jobs run out or the playback side refuses a request.
void ReaderSynth::run(async::QueueReceiver<SpeakJob>& jobs, async::QueueSender<PlayRequest>& out) {
  while (auto job = jobs.blocking_recv()) {
    auto [chunks_tx, chunks_rx] = async::unbounded<ChunkMsg>();
    auto device = std::make_shared<DeviceCell>();
    if (out.try_send(PlayRequest{*job, std::move(chunks_rx), device}) != async::TrySend::Sent) {
      return;
    }
    synthesize(*job, chunks_tx, *device);
  }
}

// Audio travels from the engine through feed into the post chain, and from there through sink into
// the chunk queue. Each way out tries to send one closing message, Failed or Done, which play()
// relies on to tell an orderly end from a lost synthesis thread.
void ReaderSynth::synthesize(const SpeakJob& job, async::QueueSender<ChunkMsg>& chunks, DeviceCell& device) {
  const auto fail = [&chunks](voice_core::VoiceError error) { (void)chunks.try_send(chunk::Failed{std::move(error)}); };
  // Checked before the voice is loaded, so a cancelled job does not cost a load.
  if (job.cancel.cancelled()) {
    fail(voice_core::VoiceError(voice_core::Code::Cancelled));
    return;
  }
  auto engine_voice = reload_voice_state(*pool_, job.lang, job.quality, job.voice, voices_, start_quality_);
  if (!engine_voice) {
    fail(engine_voice.error());
    return;
  }
  const voice_engine::EngineInfo info = engine_voice->engine->info();
  // Set before any audio is sent, so the cell is filled when play() reads it for the Start event.
  device.set(info.device);
  const std::uint32_t rate = info.sample_rate;
  const voice_core::SynthOptions options = engine_options(job.selection);
  // The chain is kept between jobs while speed, rate and master settings still suit it. Otherwise
  // the old one is dropped first, so a failed create leaves none behind.
  if (!chain_ || !chain_->serves(job.speed, rate, job.master)) {
    chain_.reset();
    auto made = PostChain::create(job.speed, rate, job.master);
    if (!made) {
      fail(made.error());
      return;
    }
    chain_.emplace(std::move(*made));
    ++chains_made_;
  }

  std::uint64_t delivered = 0;
  const voice_engine::ChunkSink sink = [&](std::span<const float> block) {
    // Counts samples after the post chain, so the duration worked out below is that of the audio
    // as played, speed change included.
    delivered += block.size();
    if (job.cancel.cancelled()) {
      // Returning false asks the producer to stop, which lets a cancel take effect in the middle
      // of a text.
      return false;
    }
    return chunks.try_send(chunk::Audio{std::vector<float>(block.begin(), block.end()), rate}) == async::TrySend::Sent;
  };
  const voice_engine::ChunkSink feed = [&](std::span<const float> block) { return chain_->process(block, sink); };

  SynthesisStats stats;
  std::optional<voice_core::VoiceError> error;
  const voice_engine::VoiceRef voice{engine_voice->voice};
  const auto synth_text = [&](const std::string& text, bool first) {
    auto done = engine_voice->engine->synthesize(text, voice, options, feed);
    if (!done) {
      error = done.error();
      return;
    }
    // Summed over all text pieces, while the delay to the first chunk is taken from the opening
    // piece alone.
    stats.synth_ms += done->synth_ms;
    if (first) {
      stats.first_chunk_ms = done->first_chunk_ms;
    }
  };
  if (job.text.find(kBeepMarkUtf8) == std::string::npos) {
    synth_text(job.text, true);
  } else {
    // Made at the engine's rate and sent through the same chain as the speech, so it keeps its
    // place between the words.
    const std::vector<float> beep = moderation_beep(rate);
    bool first = true;
    for (const Segment& segment : segments_of(job.text)) {
      if (segment.beep) {
        (void)feed(beep);
      } else {
        synth_text(segment.text, first);
      }
      first = false;
      if (error || job.cancel.cancelled()) {
        break;
      }
    }
  }
  // Sends out what the chain still holds back; pointless for a job that failed or was cancelled.
  if (!error && !job.cancel.cancelled()) {
    (void)chain_->finish(sink);
  }
  // The engine may return normally after being told to stop, so a cancel is turned into an error
  // here. A real error found earlier is kept.
  if (!error && job.cancel.cancelled()) {
    error = voice_core::VoiceError(voice_core::Code::Cancelled);
  }
  if (error) {
    // The chain may still hold audio of this job, which would otherwise be heard at the start of
    // the next one.
    chain_.reset();
    fail(std::move(*error));
    return;
  }
  // 48000 samples at 24000 Hz are 2000 ms; with 500 ms of synthesis, rtf is 0.25. Both divisions
  // are guarded against zero.
  stats.audio_ms = rate == 0 ? 0 : delivered * 1000 / rate;
  stats.rtf = stats.audio_ms == 0 ? 0.0F : static_cast<float>(stats.synth_ms) / static_cast<float>(stats.audio_ms);
  (void)chunks.try_send(chunk::Done{stats});
}

ReaderOutput::ReaderOutput(ReaderOutputDeps deps) : deps_(std::move(deps)) {}

// Plays requests one at a time and keeps the output open between them. Stops when the queue ends
// or play() can no longer deliver its Done message.
void ReaderOutput::run(async::QueueReceiver<PlayRequest>& requests) {
  while (auto request = requests.blocking_recv()) {
    if (!play(*request)) {
      break;
    }
  }
  output_.reset();
}

// Opens the output if there is none and sets the volume, lowered by kDuckGain while ducked. It is
// called for each audio chunk and on each drain poll, so volume changes take effect during speech.
std::optional<voice_core::VoiceError> ReaderOutput::apply_volume() {
  bool ducked = false;
  {
    std::lock_guard lock(deps_.shared->arbiter.mutex);
    ducked = deps_.shared->arbiter.ducked;
  }
  const float target = deps_.shared->volume.load() * (ducked ? kDuckGain : 1.0F);
  if (!output_) {
    auto opened = deps_.factory();
    if (!opened) {
      return opened.error();
    }
    output_ = std::move(*opened);
    // Differs from any volume of zero or more, so a newly opened output gets its volume set at
    // once.
    applied_volume_ = -1.0F;
  }
  if (std::fabs(target - applied_volume_) > kVolumeEpsilon) {
    output_->set_volume(target);
    applied_volume_ = target;
  }
  return std::nullopt;
}

// Waits until no action is pending or active, then marks the reader as speaking. Returns false,
// with nothing claimed, if the job is cancelled while waiting.
bool ReaderOutput::claim_arbiter(const CancelToken& token) {
  OutputArbiter& arbiter = deps_.shared->arbiter;
  std::unique_lock lock(arbiter.mutex);
  while (arbiter.pending_actions > 0 || arbiter.action_active) {
    (void)arbiter.changed.wait_until(lock, *deps_.clock, deps_.clock->mono_deadline(kArbiterPollMs));
    if (token.cancelled()) {
      return false;
    }
  }
  arbiter.reader_speaking = true;
  // Leaves the job's token with the arbiter, through which the speech can be interrupted.
  arbiter.reader_interrupt = token;
  return true;
}

void ReaderOutput::release_arbiter() {
  OutputArbiter& arbiter = deps_.shared->arbiter;
  std::lock_guard lock(arbiter.mutex);
  arbiter.reader_speaking = false;
  arbiter.reader_interrupt.reset();
  arbiter.changed.notify_all();
}

// Needs an open output. Polls until it is idle, and gives up on a cancel, a stream error, a lack
// of progress for kStallMs, or kDrainLimitMs in total.
ReaderOutput::Outcome ReaderOutput::drain(const CancelToken& token, const SynthesisStats& stats) {
  if (auto flushed = output_->flush(); !flushed) {
    return {SpeakingPhase::Failed, std::nullopt, as_device_error(flushed.error())};
  }
  async::Clock& clock = *deps_.clock;
  const std::int64_t deadline = clock.mono_deadline(kDrainLimitMs);
  std::optional<std::uint64_t> frames = output_->played_frames();
  std::int64_t moved_at = clock.mono_ms();
  while (true) {
    (void)apply_volume();
    // Asked before the token, so speech that has already finished counts as End even if a cancel
    // arrives at the same moment.
    if (output_->is_idle()) {
      return {SpeakingPhase::End, stats, std::nullopt};
    }
    if (token.cancelled()) {
      return {SpeakingPhase::Skipped, std::nullopt, std::nullopt};
    }
    if (auto reported = output_->stream_error()) {
      return {SpeakingPhase::Failed, std::nullopt, as_device_error(*reported)};
    }
    const std::int64_t now = clock.mono_ms();
    // An output that reports no frame count skips the stall check and is bound by the overall
    // deadline only.
    if (auto played = output_->played_frames()) {
      if (played != frames) {
        frames = played;
        moved_at = now;
      } else if (now - moved_at >= kStallMs) {
        return {SpeakingPhase::Failed, std::nullopt,
                voice_core::VoiceError(voice_core::Code::AudioDevice, "la salida dejó de consumir audio")};
      }
    }
    if (now >= deadline) {
      return {SpeakingPhase::Failed, std::nullopt, voice_core::VoiceError(voice_core::Code::AudioDevice, "la salida no terminó")};
    }
    clock.sleep_thread_for(kOutputPollMs);
  }
}

bool ReaderOutput::play(PlayRequest& request) {
  const SpeakJob& job = request.job;
  const CancelToken& token = job.cancel;
  async::Clock& clock = *deps_.clock;
  // Skipped is the result unless something replaces it, which covers a cancel seen by the loop and
  // a failed claim.
  Outcome outcome{SpeakingPhase::Skipped, std::nullopt, std::nullopt};
  bool claimed = false;
  std::optional<std::uint64_t> start_delay;
  const auto failed = [](voice_core::VoiceError error) {
    return Outcome{SpeakingPhase::Failed, std::nullopt, std::move(error)};
  };

  while (!token.cancelled()) {
    // The short limit lets the loop look at the token even when no chunks arrive.
    auto got = request.chunks.blocking_recv_until(clock, clock.mono_deadline(kOutputPollMs));
    if (got.timed_out()) {
      continue;
    }
    // Synthesis ends with Done or Failed, so a queue that closes without either means its thread
    // is gone.
    if (got.closed) {
      outcome = failed(voice_core::VoiceError(voice_core::Code::Synthesis, "hilo de síntesis caído"));
      break;
    }
    if (auto* audio = std::get_if<chunk::Audio>(&*got.value)) {
      // Claimed at the first audio, not at the start of the request, so other actions are not
      // blocked while the voice is still loading.
      if (!claimed && !(claimed = claim_arbiter(token))) {
        break;
      }
      std::optional<voice_core::VoiceError> error = apply_volume();
      if (!error) {
        if (auto written = output_->write(audio->samples, audio->rate); !written) {
          error = written.error();
        }
      }
      if (error) {
        // Tells synthesis to stop producing audio that can no longer be played.
        token.cancel();
        outcome = failed(std::move(*error));
        break;
      }
      // Only after the first successful write, so Start is sent once and only for a job whose
      // audio reached the output.
      if (!start_delay) {
        const std::int64_t delay = clock.mono_ms() - job.made_at_mono_ms;
        start_delay = static_cast<std::uint64_t>(std::max<std::int64_t>(delay, 0));
        // Stored plus one because 0 stands for nobody speaking; the job with seq 0 is stored as 1.
        deps_.shared->speaking_seq.store(job.seq + 1);
        SpeakingEvent started = speaking_event_for(job, SpeakingPhase::Start);
        started.start_delay_ms = start_delay;
        started.device = request.device->get();
        send_event(*deps_.sink, RuntimeEvent{std::move(started)});
      }
      continue;
    }
    if (auto* done = std::get_if<chunk::Done>(&*got.value)) {
      outcome = output_ ? drain(token, done->stats) : Outcome{SpeakingPhase::End, done->stats, std::nullopt};
      break;
    }
    auto& error = std::get<chunk::Failed>(*got.value).error;
    // A cancel reported by synthesis is not a failure, so it becomes Skipped and no warning is
    // logged.
    outcome = error.code() == voice_core::Code::Cancelled ? Outcome{SpeakingPhase::Skipped, std::nullopt, std::nullopt}
                                                           : failed(std::move(error));
    break;
  }

  if (outcome.phase == SpeakingPhase::Skipped || outcome.phase == SpeakingPhase::Failed) {
    if (output_) {
      output_->stop();
    }
  }
  // Comes after stop(), so whoever waits for the arbiter does not start over the remains of this
  // speech.
  if (claimed) {
    release_arbiter();
  }
  deps_.shared->speaking_seq.store(0);
  if (outcome.phase == SpeakingPhase::Failed) {
    kLog.warn("voice.runtime.speak_failed", {{"code", outcome.error->code_name()}, {"error", outcome.error->display()}});
    if (outcome.error->code() == voice_core::Code::AudioDevice) {
      // The next apply_volume() then opens a new output; other failures keep the current one.
      output_.reset();
    }
  }
  SpeakingEvent event = speaking_event_for(job, outcome.phase);
  event.start_delay_ms = start_delay;
  event.stats = outcome.stats;
  event.error = outcome.error;
  event.device = request.device->get();
  send_event(*deps_.sink, RuntimeEvent{std::move(event)});
  // Tells the planner that the job's in-flight slot is free. It is sent after every outcome, since
  // the slot would otherwise stay taken.
  return deps_.inbox.blocking_send(reader_msg::Done{job.seq});
}

}  // namespace qv::voice_runtime
