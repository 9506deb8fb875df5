// tests/reader/playback_test.cpp - the reader's synthesis into chunks and the output's playback:
// beeps, phases, arbiter turns, ducking, drain limits and device failures.
#include "qv/voice_runtime/reader/playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "../fakes/fake_engine.hpp"
#include "../fakes/fake_output.hpp"
#include "../fakes/recording_sink.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::voice_runtime {
namespace playback_test {
namespace {

using voice_core::Lang;

voice_core::VoiceProfile builtin_voice() {
  voice_core::VoiceProfile voice;
  voice.id = "builtin:es:alba";
  voice.name = "Alba";
  voice.source = voice_core::BuiltinSource{"alba"};
  return voice;
}

// Builds a job with speed, master and the remaining settings at their defaults, and an empty
// selection instead of a null one. The item id follows from seq: 4 gives "item-4".
SpeakJob job_for(std::uint64_t seq, std::string text) {
  SpeakJob job;
  job.seq = seq;
  job.item_id = "item-" + std::to_string(seq);
  job.kind = voice_chat::ChatComment{};
  job.nickname = "ana";
  job.text = std::move(text);
  job.voice = builtin_voice();
  job.selection = std::make_shared<const VoiceSelection>();
  return job;
}

// Takes what is queued at this moment and never waits, so call it only once synthesis has
// returned.
std::vector<ChunkMsg> drain_chunks(async::QueueReceiver<ChunkMsg>& rx) {
  std::vector<ChunkMsg> out;
  while (auto msg = rx.try_recv()) {
    out.push_back(std::move(*msg));
  }
  return out;
}

// Runs synthesis on the test's own thread and returns its chunks in order. The factory is shared
// with the pool, so a test can set up engines through it beforehand and read their counters
// afterwards.
struct SynthFixture {
  ::qv::testing::TempFolder root{"qv-reader-synth-"};
  std::shared_ptr<fakes::FakeFactory> factory = std::make_shared<fakes::FakeFactory>();
  std::shared_ptr<EnginePool> pool = std::make_shared<EnginePool>(factory, 2);
  ReaderSynth synth{pool, VoiceStore::open(root / "voices"), voice_core::Quality::Fast};

  std::vector<ChunkMsg> run(const SpeakJob& job) {
    // The queue has no limit because nobody reads until synthesize returns; a bounded one could
    // fill up with no reader to empty it.
    auto [tx, rx] = async::unbounded<ChunkMsg>();
    DeviceCell device;
    synth.synthesize(job, tx, device);
    return drain_chunks(rx);
  }
};

// Sample counts of the audio chunks alone; Done and Failed are passed over.
std::vector<std::size_t> audio_sizes(const std::vector<ChunkMsg>& chunks) {
  std::vector<std::size_t> sizes;
  for (const auto& msg : chunks) {
    if (const auto* audio = std::get_if<chunk::Audio>(&msg)) {
      sizes.push_back(audio->samples.size());
    }
  }
  return sizes;
}

TEST(ReaderSynth, BeepMarksSplitTheTextAroundA250MillisecondBeep) {
  SynthFixture f;
  f.factory->configure = [](fakes::FakeEngine& engine) {
    // The block is larger than any text here needs, so each stretch of speech arrives as one chunk
    // and the sizes can be checked directly.
    engine.block_samples = 100000;
    // One hundred samples per byte makes the spoken text visible in the size: "hola" gives 400 and
    // "mundo" 500, so the spaces next to a mark are not spoken, while "hola mundo" gives 1000.
    engine.samples_for = [](std::string_view text) { return text.size() * 100; };
  };
  struct Case {
    std::string text;
    std::vector<std::size_t> sizes;
    std::uint64_t first_chunk_ms;
  };
  // A hex escape takes in every hex digit that follows it. "mundo" may follow the mark directly
  // because m is not one; a word starting with a digit or a letter from a to f would need a split
  // literal.
  const Case cases[] = {
      {"hola \xEE\x80\x81 mundo", {400, 6000, 500}, 7},
      {"\xEE\x80\x81mundo", {6000, 500}, 0},
      {"\xEE\x80\x81\xEE\x80\x81", {6000, 6000}, 0},
      {"hola mundo", {1000}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto chunks = f.run(job_for(1, c.text));
    EXPECT_EQ(audio_sizes(chunks), c.sizes);
    ASSERT_TRUE(std::holds_alternative<chunk::Done>(chunks.back()));
    const auto& stats = std::get<chunk::Done>(chunks.back()).stats;
    std::size_t total = 0;
    for (std::size_t n : c.sizes) total += n;
    // Integer division drops the fraction: 400 + 6000 + 500 = 6900 samples at 24 kHz are 287.5 ms
    // and count as 287. Beeps are part of the total.
    EXPECT_EQ(stats.audio_ms, total * 1000 / 24000);
    // A job that opens with a beep has 0 here, because the beep does not wait for the engine.
    EXPECT_EQ(stats.first_chunk_ms, c.first_chunk_ms);
  }
  const auto beep = moderation_beep(24000);
  ASSERT_EQ(beep.size(), 6000U);
  EXPECT_EQ(beep.front(), 0.0F);
  EXPECT_NEAR(*std::max_element(beep.begin(), beep.end()), 0.12589255F, 1e-4F);
  // 1 kHz at 24 kHz: 24 samples a period; past the 240-sample fade-in the peak is at 288 + 6.
  EXPECT_NEAR(beep[294], 0.12589255F, 1e-4F);
  EXPECT_NEAR(beep[300], 0.0F, 1e-4F);
  EXPECT_NEAR(beep[306], -0.12589255F, 1e-4F);
  // The 2000 samples are 250 ms at 8 kHz; at 4 kHz the same time would take 1000.
  EXPECT_EQ(moderation_beep(4000).size(), 2000U);  // below 8 kHz the beep is made at 8 kHz
}

// A job cancelled in advance gives a single Failed chunk and does not even load an engine. For the
// others, the processing chain is rebuilt when speed or master settings change, while speech is
// synthesized anew each time: two equal jobs make one chain and two syntheses.
TEST(ReaderSynth, ACancelledJobCallsNoEngineAndTheChainIsKeptWhileItsSettingsStay) {
  SynthFixture f;
  SpeakJob cancelled = job_for(1, "hola");
  cancelled.cancel.cancel();
  auto chunks = f.run(cancelled);
  ASSERT_EQ(chunks.size(), 1U);
  EXPECT_EQ(std::get<chunk::Failed>(chunks[0]).error.code(), voice_core::Code::Cancelled);
  EXPECT_EQ(f.factory->loads, 0);

  SpeakJob fast = job_for(2, "hola");
  fast.speed = 1.2F;
  (void)f.run(fast);
  (void)f.run(fast);
  EXPECT_EQ(f.synth.chains_made(), 1U);
  EXPECT_EQ(f.factory->last->syntheses, 2);
  // Naming only the limiter gives a master that differs from the default one, so the second chain
  // is made.
  fast.master = voice_dsp::MasterConfig{.limiter = true};
  (void)f.run(fast);
  EXPECT_EQ(f.synth.chains_made(), 2U);
  EXPECT_EQ(f.factory->last->voices_named, 1);  // the voice is cached with its engine
}

// The engine's error reaches the output as the only chunk, with its code and text unchanged, and
// no Done follows it.
TEST(ReaderSynth, EngineFailuresBecomeFailedChunks) {
  SynthFixture f;
  f.factory->configure = [](fakes::FakeEngine& engine) {
    engine.fail_with = voice_core::VoiceError(voice_core::Code::Synthesis, "motor roto");
  };
  auto chunks = f.run(job_for(1, "hola"));
  ASSERT_EQ(chunks.size(), 1U);
  EXPECT_EQ(std::get<chunk::Failed>(chunks[0]).error.display(), voice_core::VoiceError(voice_core::Code::Synthesis, "motor roto").display());
}

// Plays requests against a scripted output. Chunks come from queues filled in advance, events land
// in the sink, device calls in the log and Done messages in the inbox that stands in for the
// planner. The output holds the clock's address, so it is declared after the clock and destroyed
// before it.
struct OutputFixture {
  async::VirtualClock clock{1'800'000'000'000, 0};
  std::shared_ptr<ReaderShared> shared = std::make_shared<ReaderShared>();
  std::shared_ptr<fakes::RecordingSink> sink = std::make_shared<fakes::RecordingSink>();
  std::shared_ptr<fakes::OutputLog> log = std::make_shared<fakes::OutputLog>();
  std::pair<async::QueueSender<ReaderMsg>, async::QueueReceiver<ReaderMsg>> inbox = async::unbounded<ReaderMsg>();
  std::unique_ptr<ReaderOutput> output;

  OutputFixture() {
    shared->volume = 0.8F;
    output = std::make_unique<ReaderOutput>(
        ReaderOutputDeps{fakes::fake_output_factory(log), sink, shared, inbox.first, &clock});
  }

  // A request whose chunks are already queued: `blocks` audio chunks of 2400 samples, then Done.
  PlayRequest request(std::uint64_t seq, int blocks, bool finished = true) {
    auto [tx, rx] = async::unbounded<ChunkMsg>();
    for (int i = 0; i < blocks; ++i) {
      (void)tx.try_send(chunk::Audio{std::vector<float>(2400, 0.1F), 24000});
    }
    if (finished) {
      (void)tx.try_send(chunk::Done{SynthesisStats{300, 40, 7, 0.13F}});
    }
    // Keeps the sending end open. Dropping it would close the queue, and without a Done the output
    // would take that as synthesis having died.
    senders.push_back(std::move(tx));
    SpeakJob job = job_for(seq, "hola");
    // Start delay is measured from here on the monotonic clock, so advancing the clock before play
    // shows up as start_delay_ms.
    job.made_at_mono_ms = clock.mono_ms();
    return PlayRequest{std::move(job), std::move(rx), std::make_shared<DeviceCell>()};
  }

  std::vector<SpeakingPhase> phases() const {
    std::vector<SpeakingPhase> out;
    for (const auto& e : sink->speaking_events()) out.push_back(e.phase);
    return out;
  }
  // Empties the inbox. std::get throws on any other kind of message, so an unexpected one fails
  // the test instead of being passed over.
  std::vector<std::uint64_t> dones() {
    std::vector<std::uint64_t> out;
    while (auto msg = inbox.second.try_recv()) out.push_back(std::get<reader_msg::Done>(*msg).seq);
    return out;
  }

  std::vector<async::QueueSender<ChunkMsg>> senders;
};

TEST(ReaderOutput, PlaysAnUtteranceFromStartToEndAndTellsThePlanner) {
  OutputFixture f;
  auto request = f.request(4, 3);
  f.clock.advance(25);
  ASSERT_TRUE(f.output->play(request));
  EXPECT_EQ(f.log->writes, (std::vector<std::size_t>{2400, 2400, 2400}));
  EXPECT_EQ(f.log->volumes, std::vector<float>{0.8F});  // applied once: it never changed
  EXPECT_EQ(f.phases(), (std::vector<SpeakingPhase>{SpeakingPhase::Start, SpeakingPhase::End}));
  const auto events = f.sink->speaking_events();
  EXPECT_EQ(events[0].start_delay_ms, 25U);
  // The stats from the Done chunk are handed on untouched in the End event.
  EXPECT_EQ(events[1].stats, (SynthesisStats{300, 40, 7, 0.13F}));
  EXPECT_EQ(events[1].voice_id, "builtin:es:alba");
  EXPECT_EQ(f.dones(), std::vector<std::uint64_t>{4});
  // 0 means that nothing is being spoken; it has to return to 0 after each utterance.
  EXPECT_EQ(f.shared->speaking_seq.load(), 0U);
  // The arbiter's fields are guarded by its mutex, so the test takes it even though play has
  // returned.
  std::lock_guard lock(f.shared->arbiter.mutex);
  EXPECT_FALSE(f.shared->arbiter.reader_speaking);
  EXPECT_FALSE(f.shared->arbiter.reader_interrupt.has_value());
}

TEST(ReaderOutput, AnUtteranceWithoutAudioEndsWithoutStartAndACancelledOneIsSkipped) {
  OutputFixture f;
  // Done with no audio before it: the device is not opened and no Start is sent, yet the utterance
  // still ends properly.
  auto silent = f.request(1, 0);
  ASSERT_TRUE(f.output->play(silent));
  auto cancelled = f.request(2, 2);
  cancelled.job.cancel.cancel();
  ASSERT_TRUE(f.output->play(cancelled));
  EXPECT_EQ(f.phases(), (std::vector<SpeakingPhase>{SpeakingPhase::End, SpeakingPhase::Skipped}));
  EXPECT_EQ(f.log->opens, 0);
  // Both are reported to the planner, also the skipped one; otherwise its place among the two in
  // flight would never be freed.
  EXPECT_EQ(f.dones(), (std::vector<std::uint64_t>{1, 2}));

  auto orphan = f.request(3, 1, false);
  f.senders.clear();  // synthesis went away without Done
  ASSERT_TRUE(f.output->play(orphan));
  const auto last = f.sink->speaking_events().back();
  EXPECT_EQ(last.phase, SpeakingPhase::Failed);
  EXPECT_EQ(last.error->detail(), "hilo de síntesis caído");
}

// Playback runs on a second thread because it blocks while an action is active. Nothing may be
// written during that time.
TEST(ReaderOutput, WaitsForTheActionsAndPlaysDuckedUnderThem) {
  OutputFixture f;
  {
    std::lock_guard lock(f.shared->arbiter.mutex);
    f.shared->arbiter.action_active = true;
  }
  auto request = f.request(1, 2);
  std::thread playing([&] { EXPECT_TRUE(f.output->play(request)); });
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  f.clock.advance(10);  // one poll of the arbiter: still held
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  EXPECT_EQ(f.log->write_count(), 0U);
  {
    std::lock_guard lock(f.shared->arbiter.mutex);
    f.shared->arbiter.action_active = false;
    f.shared->arbiter.ducked = true;  // the action left, another ducks the reader
    // The clock is not advanced again, so the change has to reach the waiting thread through this
    // notification. Both flags change under the lock, so the thread never sees the action gone
    // without the ducking that replaces it.
    f.shared->arbiter.changed.notify_all();
  }
  playing.join();
  EXPECT_EQ(f.log->write_count(), 2U);
  // A single volume is applied, already lowered: 0.8 x 0.25118864 is about 0.2. The reader does
  // not start at full volume and drop afterwards.
  ASSERT_EQ(f.log->volumes.size(), 1U);
  EXPECT_FLOAT_EQ(f.log->volumes[0], 0.8F * 0.25118864F);
}

TEST(ReaderOutput, ADrainWithoutProgressFailsAfterTwoSecondsAndTheNextUtteranceReopens) {
  log::ScopedCapture logs;
  OutputFixture f;
  // With these two switches the device never becomes idle and its frame count stands still, which
  // is what the output treats as a stall.
  f.log->script.idle_after_flush = false;
  f.log->script.frames_move = false;
  auto stalled = f.request(1, 1);
  std::thread playing([&] { EXPECT_TRUE(f.output->play(stalled)); });
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  // 1990 ms without progress is still within the limit; the next 10 ms reach 2000 and end it.
  // Waiting for the sleeper in between makes sure the check at 1990 has really run.
  f.clock.advance(1990);
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));  // still draining
  EXPECT_TRUE(f.phases() == std::vector<SpeakingPhase>{SpeakingPhase::Start});
  f.clock.advance(10);
  playing.join();
  const auto failed = f.sink->speaking_events().back();
  EXPECT_EQ(failed.phase, SpeakingPhase::Failed);
  EXPECT_EQ(failed.error->display(), voice_core::VoiceError(voice_core::Code::AudioDevice,
                                                            "la salida dejó de consumir audio").display());
  EXPECT_EQ(f.log->stops, 1);
  EXPECT_EQ(logs.count("voice.runtime.speak_failed"), 1U);

  // The script is changed only after join, when no other thread reads it. Frames still do not
  // move, but an idle device ends the drain at once.
  f.log->script.idle_after_flush = true;
  auto next = f.request(2, 1);
  ASSERT_TRUE(f.output->play(next));
  // The failure closed the device, so the next utterance opens it a second time.
  EXPECT_EQ(f.log->opens, 2);
  EXPECT_EQ(f.sink->speaking_events().back().phase, SpeakingPhase::End);
}

// Draining has two limits: two seconds without progress, and 120 s in total. Moving frames keep
// the first from applying, and so does a device that counts no frames, so both cases run into the
// second. A stream error ends the drain without any time passing.
TEST(ReaderOutput, DrainLimitsAndReportedErrors) {
  struct Case {
    std::string_view name;
    fakes::OutputScript script;
    std::int64_t advance_ms;
    std::string detail;
  };
  fakes::OutputScript moving;
  moving.idle_after_flush = false;
  fakes::OutputScript uncounted = moving;
  uncounted.counts_frames = false;
  fakes::OutputScript broken = moving;
  broken.stream_error = voice_core::VoiceError(voice_core::Code::AudioDevice, "dispositivo desconectado");
  const Case cases[] = {
      {"moving frames never end", moving, 120'000, "la salida no terminó"},
      {"no frame count is never a stall", uncounted, 120'000, "la salida no terminó"},
      {"stream error", broken, 0, "dispositivo desconectado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFixture f;
    f.log->script = c.script;
    auto request = f.request(1, 1);
    std::thread playing([&] { EXPECT_TRUE(f.output->play(request)); });
    if (c.advance_ms > 0) {
      ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
      // A jump to 119,990 ms, far beyond the two-second stall limit, must leave the utterance
      // playing; the last 10 ms then reach the total limit.
      f.clock.advance(c.advance_ms - 10);
      ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
      EXPECT_EQ(f.phases().size(), 1U);  // only "start" so far
      f.clock.advance(10);
    }
    playing.join();
    const auto last = f.sink->speaking_events().back();
    EXPECT_EQ(last.phase, SpeakingPhase::Failed);
    EXPECT_EQ(last.error->code(), voice_core::Code::AudioDevice);
    EXPECT_EQ(last.error->detail(), c.detail);
  }
}

TEST(ReaderOutput, AWriteFailureCancelsSynthesisAndAClearSkipsWhatPlays) {
  OutputFixture f;
  f.log->script.write_error = voice_core::VoiceError(voice_core::Code::AudioDevice, "sin dispositivo");
  auto request = f.request(1, 2);
  ASSERT_TRUE(f.output->play(request));
  // Playback cancels the job's own token, so synthesis can stop making chunks that nobody will
  // play.
  EXPECT_TRUE(request.job.cancel.cancelled());
  EXPECT_EQ(f.sink->speaking_events().back().phase, SpeakingPhase::Failed);

  f.log->script.write_error.reset();
  f.log->script.idle_after_flush = false;
  auto playing_request = f.request(2, 1);
  std::thread playing([&] { EXPECT_TRUE(f.output->play(playing_request)); });
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));  // draining
  // The shared value is seq + 1, here 3 for seq 2, which keeps 0 free to mean that nobody is
  // speaking.
  EXPECT_EQ(f.shared->speaking_seq.load(), 3U);
  playing_request.job.cancel.cancel();  // what clear_reader_queue does
  // The drain wakes every 10 ms, so one step is enough for it to notice the cancelled token and
  // report Skipped instead of Failed.
  f.clock.advance(10);
  playing.join();
  EXPECT_EQ(f.sink->speaking_events().back().phase, SpeakingPhase::Skipped);
  // One stop comes from the write failure and one from the cancelled utterance.
  EXPECT_EQ(f.log->stops, 2);
  EXPECT_EQ(f.log->opens, 2);  // the device failure closed the first output
}

}  // namespace
}  // namespace playback_test
}  // namespace qv::voice_runtime
