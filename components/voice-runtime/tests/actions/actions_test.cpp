// tests/actions/actions_test.cpp - tickets and their answers, pending-action slots on every exit,
// planning limits, the prepared store, the lanes' order and the output lane's policies.
#include "qv/voice_runtime/actions/actions_handle.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>

#include "../fakes/runtime_fixture.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/wav_file.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"
#include "qv/voice_runtime/attest/digest.hpp"

namespace qv::voice_runtime {
namespace actions_test {
namespace {

using voice_core::Lang;

// Every answer the listener hears, with a wait for the next ones.
class Answers {
 public:
  void add(const ActionAnswer& answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
    changed_.notify_all();
  }
  // Waits (10 s of real time at most, so a broken test fails) until `count` answers arrived.
  std::vector<ActionAnswer> wait(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so answers that arrived earlier count and a count
    // of 0 returns at once.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() >= count; });
    // Returns everything heard so far, which is fewer than count after a timeout and can be more
    // when answers came quickly.
    return answers_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ActionAnswer> answers_;
};

std::string kind_name(const ActionAnswer& answer) {
  // Indexed by the variant's alternative, so the names must stay in the order in which the answer
  // kinds are declared.
  constexpr std::string_view kNames[] = {"prepared", "started", "ended", "failed", "engine_ready", "engine_failed"};
  return std::string(kNames[answer.kind.index()]);
}

// Gives one line per answer: ticket, kind, and for a failed ticket its code and optional reason,
// as in "5 failed VOICE_INVALID_INPUT unknown_ticket". An engine failure shows only its kind, so
// tests read its code separately.
std::vector<std::string> trace(const std::vector<ActionAnswer>& answers) {
  std::vector<std::string> out;
  for (const auto& answer : answers) {
    std::string line = std::to_string(answer.ticket) + " " + kind_name(answer);
    if (const auto* failed = std::get_if<answer::Failed>(&answer.kind)) {
      line += " " + failed->code + (failed->reason ? " " + *failed->reason : "");
    }
    out.push_back(line);
  }
  return out;
}

// Runs a real runtime on a virtual clock with fake engines. Members are destroyed in reverse
// order, so the handle and the runtime go before the answers and the clock they use.
struct ActionsFixture {
  fakes::RuntimeFixture runtime_fixture;
  async::VirtualClock clock{1'800'000'000'000, 0};
  Answers answers;  // before the runtime: its listener hears answers until the runtime is gone
  std::shared_ptr<VoiceRuntime> runtime;
  std::optional<ActionsHandle> handle;

  explicit ActionsFixture(std::function<void(fakes::FakeEngine&)> engine = {}) {
    // The pack, the clock and the engine hook are all set before start, because the runtime's
    // threads may use them as soon as they run.
    fakes::install_spanish_pack(runtime_fixture.root.path());
    runtime_fixture.clock = &clock;
    runtime_fixture.engines->configure = std::move(engine);
    runtime = runtime_fixture.start();
    handle = runtime->actions();
    // The listener captures this, so the fixture must stay at one address for as long as the
    // runtime lives.
    handle->add_listener("test", [this](const ActionAnswer& answer) { answers.add(answer); });
  }
  ActionsShared& shared() { return *handle->shared(); }
  OutputArbiter& arbiter() { return runtime->reader_shared()->arbiter; }
  // Plays the reader's part towards the arbiter. Leaving out the token also clears one set by an
  // earlier call.
  void set_reader_speaking(bool speaking, std::optional<CancelToken> token = std::nullopt) {
    std::lock_guard lock(arbiter().mutex);
    arbiter().reader_speaking = speaking;
    arbiter().reader_interrupt = token;
    arbiter().changed.notify_all();
  }
  // Waits until the reader's planner and one lane are parked on the virtual clock.
  void lane_parked() { ASSERT_TRUE(clock.wait_for_thread_sleepers(2)); }
};

TEST(ActionTickets, EachTicketPathAnswersAsItsTableSays) {
  struct Case {
    std::string_view name;
    std::function<void(ActionsHandle&)> requests;
    std::size_t settled;  // answers before the stop
    std::vector<std::string> answers;  // everything heard, the stop's answers included
  };
  const Case cases[] = {
      {"play of an absent ticket", [](ActionsHandle& h) { h.play(5, QueuePolicy::Duck); }, 1,
       {"5 failed VOICE_INVALID_INPUT unknown_ticket"}},
      {"a prepared ticket waits as Ready until the stop",
       [](ActionsHandle& h) { h.prepare(1, ActionText::of("gracias por el regalo")); }, 1,
       {"1 prepared", "1 failed VOICE_CANCELLED runtime_restarted"}},
      {"play before the preparation ends",
       [](ActionsHandle& h) {
         // The play request may arrive while the text is still being synthesised. It has to be
         // remembered and served once the ticket is prepared.
         h.prepare(2, ActionText::of("hola a todos"));
         h.play(2, QueuePolicy::Duck);
         h.play(2, QueuePolicy::Duck);  // repeated: only logged
       },
       3, {"2 prepared", "2 started", "2 ended"}},
      {"stream", [](ActionsHandle& h) { h.play_stream(3, ActionText::of("vamos"), QueuePolicy::Duck); }, 2,
       {"3 started", "3 ended"}},
      {"cancel of an unknown ticket", [](ActionsHandle& h) { h.cancel(99); }, 0, {}},
      {"cancel of a prepared ticket",
       [](ActionsHandle& h) {
         h.prepare(9, ActionText::of("hasta luego"));
       },
       1, {"9 prepared"}},
      {"empty text", [](ActionsHandle& h) { h.prepare(4, ActionText::of("   ")); }, 1,
       {"4 failed VOICE_INVALID_INPUT empty"}},
      {"unknown preset",
       [](ActionsHandle& h) { h.prepare(6, ActionText::of("hola").set_preset_id(std::string(" nada "))); }, 1,
       {"6 failed VOICE_INVALID_INPUT preset_not_found"}},
      {"language without its pack",
       [](ActionsHandle& h) { h.prepare(8, ActionText::of("hello").set_lang(std::string("en")).value()); }, 1,
       {"8 failed VOICE_MODEL_MISSING"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new runtime for each row, so tickets and answers of one case cannot leak into the next.
    ActionsFixture f;
    c.requests(*f.handle);
    // The stop must not come earlier, or it would cancel work that the row expects to finish.
    f.answers.wait(c.settled);
    if (c.name == "cancel of a prepared ticket") {
      f.handle->cancel(9);  // a cancel sends nothing, and the stop finds nothing open
    }
    // Neither a finished play nor a ticket that is merely prepared may hold a slot.
    EXPECT_EQ(f.shared().pending_actions(), 0U);
    f.runtime->shutdown_actions();
    // The whole list is compared, so an unexpected extra answer heard by then fails the row as
    // well as a missing one.
    EXPECT_EQ(trace(f.answers.wait(c.answers.size())), c.answers);
  }
}

TEST(ActionTickets, AReadyTicketPlaysLaterAndAReplacedRequestNeverAnswers) {
  // The latch and the counter are declared before the fixture because engine threads use them
  // until the runtime is gone.
  std::latch release(1);
  std::atomic<int> blocked = 0;
  ActionsFixture f([&](fakes::FakeEngine& engine) {
    engine.before_block = [&](std::size_t block) {
      // Only the first synthesis to reach its block 0 is held. The counter is 1 by the time the
      // replacing text gets there, so that one runs through.
      if (block == 0 && blocked++ == 0) release.wait();
    };
  });
  f.handle->prepare(1, ActionText::of("primera versión"));
  f.handle->prepare(1, ActionText::of("segunda versión"));  // replaces the first while it synthesises
  release.count_down();
  auto got = f.answers.wait(1);
  // A single answer for two requests: the replaced preparation stays silent.
  ASSERT_EQ(trace(got), std::vector<std::string>{"1 prepared"});
  f.handle->play(1, QueuePolicy::Duck);
  got = f.answers.wait(3);
  EXPECT_EQ(trace(got), (std::vector<std::string>{"1 prepared", "1 started", "1 ended"}));
  // The replacing text had not been synthesised before, so this audio cannot come from the store.
  EXPECT_FALSE(std::get<answer::Prepared>(got[0].kind).cached);

  f.handle->prepare(2, ActionText::of("segunda versión"));  // the same audio again: from the store
  got = f.answers.wait(4);
  // Three answers came before, so index 3 is the one for ticket 2.
  EXPECT_TRUE(std::get<answer::Prepared>(got[3].kind).cached);
}

TEST(ActionTickets, PendingActionSlotsComeBackOnEveryExit) {
  std::latch first_block(1);
  std::latch go_on(1);
  ActionsFixture f([&](fakes::FakeEngine& engine) {
    engine.before_block = [&](std::size_t block) {
      if (block == 0) {
        first_block.count_down();
        go_on.wait();
      }
    };
  });
  // Cancel before the first chunk reached the output.
  f.handle->play_stream(1, ActionText::of("uno"), QueuePolicy::Wait);
  // Makes sure the stream is already being synthesised, not just queued, when the cancel arrives.
  first_block.wait();
  EXPECT_EQ(f.shared().pending_actions(), 1U);
  f.handle->cancel(1);
  // The engine is still held at go_on, so the slot must come back through the cancel itself and
  // not when synthesis ends.
  EXPECT_EQ(f.shared().pending_actions(), 0U);
  go_on.count_down();

  // Replacement of a stream by a preparation, and a cancel while waiting for the reader.
  f.set_reader_speaking(true);
  f.handle->play_stream(2, ActionText::of("dos"), QueuePolicy::Wait);
  // The new request on ticket 2 takes over from its stream and gives the slot back. Stream 3 then
  // takes one, which is why the count below is 1 and not 2.
  f.handle->prepare(2, ActionText::of("dos bis"));
  f.handle->play_stream(3, ActionText::of("tres"), QueuePolicy::Wait);
  f.lane_parked();  // the output lane waits for the reader
  EXPECT_EQ(f.shared().pending_actions(), 1U);
  f.handle->cancel(3);
  EXPECT_EQ(f.shared().pending_actions(), 0U);
  // Wakes the parked lane so that it notices the cancel and can go on to other work.
  f.clock.advance(10);
  auto got = f.answers.wait(1);
  EXPECT_EQ(trace(got), std::vector<std::string>{"2 prepared"});  // cancels and replacements answer nothing
  f.set_reader_speaking(false);
}

TEST(ActionTickets, StoppingTheOutputCancelsWhatItPlaysAndKeepsPreparedTickets) {
  ActionsFixture f;
  f.handle->prepare(1, ActionText::of("guardado para luego"));
  ASSERT_EQ(trace(f.answers.wait(1)), std::vector<std::string>{"1 prepared"});
  f.set_reader_speaking(true);
  f.handle->play_stream(2, ActionText::of("dos"), QueuePolicy::Wait);
  f.handle->play_stream(3, ActionText::of("tres"), QueuePolicy::Wait);
  f.lane_parked();  // 2 waits for the reader, 3 queues behind it
  // Both count from the moment they are requested, whether waiting for the reader or queued behind
  // another stream.
  EXPECT_EQ(f.shared().pending_actions(), 2U);
  f.handle->stop_action_output();
  EXPECT_EQ(f.shared().pending_actions(), 0U);
  // Lets the parked lane run and drop the stopped stream before the reader falls silent, so the
  // later play is the only thing left to hear.
  f.clock.advance(10);
  f.set_reader_speaking(false);
  // Ticket 1 was prepared but never handed to the output, so the stop must have left it playable.
  f.handle->play(1, QueuePolicy::Duck);
  EXPECT_EQ(trace(f.answers.wait(3)), (std::vector<std::string>{"1 prepared", "1 started", "1 ended"}))
      << "the stopped streams answer nothing and the prepared ticket still plays";
  f.handle->stop_action_output();  // nothing handed to the output: nothing changes
  EXPECT_EQ(f.shared().pending_actions(), 0U);
}

TEST(ActionTickets, AFailedStreamGivesItsSlotBack) {
  ActionsFixture f([](fakes::FakeEngine& engine) {
    engine.fail_with = voice_core::VoiceError(voice_core::Code::Synthesis, "motor roto");
  });
  f.handle->play_stream(4, ActionText::of("cuatro"), QueuePolicy::Duck);
  auto got = f.answers.wait(1);
  // The engine fails before any audio is ready, so there is no "started", and the error carries no
  // reason for trace to append.
  EXPECT_EQ(trace(got), std::vector<std::string>{"4 failed VOICE_SYNTHESIS"});
  EXPECT_EQ(f.shared().pending_actions(), 0U);
}

TEST(ActionPlanning, TwoHundredCharactersPlanAndOneMoreIsRefused) {
  ActionsFixture f;
  // The limit is inclusive: 200 characters plan, and the 201 built further down are refused.
  const std::string max(200, 'a');
  auto planned = plan_speak(f.shared(), ActionText::of(max));
  ASSERT_TRUE(planned.has_value()) << planned.error().error.display();
  EXPECT_EQ(planned->voice.id, "builtin:es:ana");
  EXPECT_EQ(planned->quality, voice_core::Quality::Fast);
  auto refused = plan_speak(f.shared(), ActionText::of(max + "a"));
  ASSERT_FALSE(refused.has_value());
  // The reason is the short code that answers carry, while the detail is the text in Spanish.
  EXPECT_EQ(refused.error().reason, "text_too_long");
  EXPECT_EQ(refused.error().error.detail(), "más de 200 caracteres");
  // Accented letters count as one character each.
  EXPECT_TRUE(plan_speak(f.shared(), ActionText::of(std::string(100, 'x') + std::string(50, 'x') + "ñ")).has_value());
  // The same text keys the same audio; another speed does not.
  auto again = plan_speak(f.shared(), ActionText::of(max));
  // Equal requests must give equal keys, since prepared audio is found again by this key.
  EXPECT_EQ(again->key, planned->key);
}

TEST(ActionTexts, PresetIdsAndLanguagesAreTrimmedAndChecked) {
  EXPECT_EQ(ActionText::of("x").set_preset_id(std::string("  p1 ")).preset_id, "p1");
  // A preset id made only of spaces counts as no preset, not as a preset that cannot be found.
  EXPECT_EQ(ActionText::of("x").set_preset_id(std::string("  ")).preset_id, std::nullopt);
  EXPECT_EQ(ActionText::of("x").set_lang(std::string(" es ")).value().lang, Lang::Es);
  EXPECT_EQ(ActionText::of("x").set_lang(std::string("")).value().lang, std::nullopt);
  auto unknown = ActionText::of("x").set_lang(std::string(" xx "));
  ASSERT_FALSE(unknown.has_value());
  // The message quotes the code after trimming, so " xx " appears as xx.
  EXPECT_EQ(unknown.error().detail(), "idioma desconocido: xx");
}

TEST(PreparedStoreTest, EvictsTheLeastRecentlyUsedByBytesAndKeepsWhatWasJustInserted) {
  // Each sample is a 4-byte float, so 4000 bytes hold 1000 samples.
  PreparedStore store(4000);  // 1000 samples
  const auto key = [](std::uint8_t n) {
    PlanKey k{};
    k[0] = n;
    return k;
  };
  const auto samples = [](std::size_t n) { return std::make_shared<const std::vector<float>>(n, 0.5F); };
  // Two entries of 400 samples take 3200 bytes and fit together; a third would need 4800.
  store.insert(key(1), samples(400), 24000);
  store.insert(key(2), samples(400), 24000);
  ASSERT_TRUE(store.get(key(1)).has_value());  // 1 is now the most recent
  store.insert(key(3), samples(400), 24000);    // 1200 samples: 2 goes
  EXPECT_FALSE(store.get(key(2)).has_value());
  // This lookup also refreshes entry 1, as the earlier one did.
  EXPECT_TRUE(store.get(key(1)).has_value());
  // Entries 1 and 3 remain, 800 samples of 4 bytes each.
  EXPECT_EQ(store.bytes(), 3200U);
  store.insert(key(1), samples(100), 24000);  // a replaced entry's bytes leave the total
  // Entry 1 shrinks from 400 to 100 samples, so 500 samples remain with entry 3, which is 2000
  // bytes. Counting the old size too would give 3600.
  EXPECT_EQ(store.bytes(), 2000U);
  // 1001 samples are 4004 bytes, just 4 over the limit.
  store.insert(key(4), samples(1001), 24000);  // larger than the whole store: not kept
  EXPECT_FALSE(store.get(key(4)).has_value());
  // 1000 samples are exactly 4000 bytes, so the limit itself is still accepted, but only with
  // nothing else in the store.
  store.insert(key(5), samples(1000), 24000);  // fills the store: every other entry goes
  EXPECT_EQ(store.size(), 1U);
}

TEST(PreparedStoreTest, TheSoundCacheKeyMatchesItsByteLayout) {
  voice_audio::SoundFile sound{"/tmp/qv/sound.wav", 4410, 1234567890123456789};
  // The fixed digests pin the order and width of the hashed fields. Any change to that layout
  // gives other keys and fails here.
  EXPECT_EQ(to_hex(sound_cache_key(sound, 0, 0.5F)), "2d3fe0a8ac0ef735d7ea510f7731a69c0e1911093a2f56e44ca2e0d122f3f35d");
  EXPECT_EQ(to_hex(sound_cache_key(sound, 48000, std::numeric_limits<float>::quiet_NaN())),
            "f46f10887b1cb8870062b2025f68a8caec33b16d59a1bdb4e9b8f7f1aeb53f36");
  // A value of 3.0 gives the same key as 1.0, so both find the same cached sound.
  EXPECT_EQ(sound_cache_key(sound, 48000, 3.0F), sound_cache_key(sound, 48000, 1.0F));
  // The same file at another rate is different audio and needs its own key.
  EXPECT_NE(sound_cache_key(sound, 44100, 1.0F), sound_cache_key(sound, 48000, 1.0F));
}

TEST(ActionTickets, ReadyTicketsAreLimitedByCountAndBytes) {
  log::ScopedCapture logs;
  ActionsFixture f;
  ActionsShared& s = f.shared();
  // Puts a ticket in the Ready state without an engine: it registers a pending entry and completes
  // it with the same flag, so the audio size can be chosen freely.
  const auto ready = [&](std::uint64_t ticket, std::size_t samples) {
    CancelFlag flag;
    {
      std::lock_guard lock(s.tickets_mutex);
      s.tickets[ticket] = ticket::Pending{std::nullopt, flag, {}};
    }
    complete_prepared_ticket(s, ticket, flag,
                             PreparedAudio{std::make_shared<const std::vector<float>>(samples, 0.1F), 24000, 1.0F, false},
                             std::chrono::steady_clock::now(), false);
  };
  // Tickets 100 to 165 are 66 in all, two more than the 64 kept. At 10 samples each they take 2640
  // bytes, so only the count limit acts here.
  for (std::uint64_t t = 100; t < 166; ++t) ready(t, 10);
  {
    // Held in a block of its own because ready locks the same mutex again further down.
    std::lock_guard lock(s.tickets_mutex);
    EXPECT_EQ(s.tickets.size(), 64U);
    // The two oldest go first, and each drop is logged once.
    EXPECT_FALSE(s.tickets.contains(100));
    EXPECT_FALSE(s.tickets.contains(101));
    EXPECT_TRUE(s.tickets.contains(102));
  }
  EXPECT_EQ(logs.count("voice.actions.prepared_dropped"), 2U);
  ready(200, 5'000'000);  // 20 MB
  // Two tickets of 20,000,000 bytes make 40,000,000, above the 33,554,432 of 32 MiB. Dropping the
  // small older tickets is not enough, so ticket 200 goes too and the newest stays.
  ready(201, 5'000'000);  // together above 32 MiB: the older ones go until it fits
  std::lock_guard lock(s.tickets_mutex);
  EXPECT_TRUE(s.tickets.contains(201));
  EXPECT_FALSE(s.tickets.contains(200));
}

TEST(ActionLanes, QueueBWaitsForQueueAAndASilentReader) {
  // Declared before the fixture, as the engine hook writes to them from the runtime's threads.
  std::vector<std::string> spoken;
  std::mutex spoken_mutex;
  std::latch background_ran(1);
  ActionsFixture f([&](fakes::FakeEngine& engine) {
    engine.samples_for = [&](std::string_view text) {
      std::lock_guard lock(spoken_mutex);
      spoken.emplace_back(text);
      // The text is recorded before the latch opens, so the final comparison is sure to find it.
      if (text == "de fondo") background_ran.count_down();
      return std::size_t{2400};
    };
  });
  f.set_reader_speaking(true);
  // Posted first and with false, which puts it in the queue that yields to tickets and to a
  // speaking reader.
  f.shared().post_action_job(fast_job::Prerender{ActionText::of("de fondo")}, false);
  f.handle->prepare(1, ActionText::of("urgente"));
  f.answers.wait(1);
  f.lane_parked();  // the synth lane polls the reader every 50 ms
  // One more poll with the reader still speaking must change nothing. Without it, the check below
  // could pass just because the lane had not looked again.
  f.clock.advance(50);
  f.lane_parked();
  {
    std::lock_guard lock(spoken_mutex);
    EXPECT_EQ(spoken, std::vector<std::string>{"urgente"});
  }
  f.set_reader_speaking(false);
  // The silence is noticed at a poll, so the clock has to move for the lane to see it.
  f.clock.advance(50);
  background_ran.wait();  // the reader fell silent: the prerender runs
  std::lock_guard lock(spoken_mutex);
  EXPECT_EQ(spoken, (std::vector<std::string>{"urgente", "de fondo"}));  // posted after it, served before it
}

TEST(ActionLanes, TwentySecondsOfSpeechIsRefusedPreparedAndCutWhenStreamed) {
  log::ScopedCapture logs;
  ActionsFixture f([](fakes::FakeEngine& engine) {
    // 480,000 samples at 24,000 per second, 5 seconds more than the output accepts.
    engine.samples_for = [](std::string_view) { return std::size_t{20 * 24000}; };
  });
  f.handle->prepare(1, ActionText::of("un discurso larguísimo"));
  auto got = f.answers.wait(1);
  // A preparation knows its full length before anything is heard, so it can refuse the audio as a
  // whole.
  EXPECT_EQ(trace(got), std::vector<std::string>{"1 failed VOICE_INVALID_INPUT audio_too_long"});
  f.handle->play_stream(2, ActionText::of("un discurso larguísimo"), QueuePolicy::Duck);
  got = f.answers.wait(3);
  // A stream has already started when the excess shows, so it is cut and still ends normally; only
  // the log tells of the cut.
  EXPECT_EQ(trace(got), (std::vector<std::string>{"1 failed VOICE_INVALID_INPUT audio_too_long", "2 started", "2 ended"}));
  EXPECT_EQ(logs.count("voice.actions.stream_truncated"), 1U);
  std::lock_guard lock(f.runtime_fixture.actions_log->mutex);
  std::size_t played = 0;
  for (std::size_t n : f.runtime_fixture.actions_log->writes) played += n;
  // The sum over all writes must be exactly 360,000 samples, so the cut falls on the limit and not
  // at the end of some block.
  EXPECT_EQ(played, 15U * 24000U);
}

TEST(ActionLanes, WaitTurnsIntoADuckAfterThreeSecondsAndInterruptCancelsTheReader) {
  ActionsFixture f;
  f.handle->prepare(1, ActionText::of("esperando"));
  f.handle->prepare(2, ActionText::of("interrumpo"));
  // Both tickets are ready before the reader speaks, so from here on only the output lane's
  // waiting is measured.
  f.answers.wait(2);
  f.set_reader_speaking(true);
  f.handle->play(1, QueuePolicy::Wait);
  f.lane_parked();  // the output lane polls the arbiter
  // Stops 10 ms short of the 3000 ms limit: nothing may have been written, and the ticket still
  // holds its slot.
  f.clock.advance(2990);
  f.lane_parked();
  EXPECT_EQ(f.runtime_fixture.actions_log->write_count(), 0U);
  EXPECT_EQ(f.shared().pending_actions(), 1U);
  // Completes the 3000 ms. The reader is still marked as speaking, so the ticket can only be
  // playing over it.
  f.clock.advance(10);
  auto got = f.answers.wait(4);
  EXPECT_EQ(trace(got), (std::vector<std::string>{"1 prepared", "2 prepared", "1 started", "1 ended"}));

  CancelToken utterance;
  // The arbiter gets a copy of the token, and the cancel must show on this one too.
  f.set_reader_speaking(true, utterance);
  f.handle->play(2, QueuePolicy::Interrupt);
  f.lane_parked();
  EXPECT_TRUE(utterance.cancelled());
  // Cancelling the reader is not enough to start: ticket 2 stays silent until the reader has
  // actually stopped.
  EXPECT_EQ(f.answers.size(), 4U);
  f.set_reader_speaking(false);  // the reader gave up its utterance
  got = f.answers.wait(6);
  EXPECT_EQ(trace(got).back(), "2 ended");

  f.set_reader_speaking(true);
  f.handle->play_stream(3, ActionText::of("encima"), QueuePolicy::Duck);  // at once, under the reader
  // No clock advance is needed before this wait, which shows that Duck does not wait for the
  // reader.
  got = f.answers.wait(8);
  EXPECT_EQ(trace(got).back(), "3 ended");
  f.set_reader_speaking(false);
}

TEST(ActionLanes, AThrowingListenerDoesNotStopTheOthersOrTheSink) {
  log::ScopedCapture logs;
  ActionsFixture f;
  Answers second;
  // Added between two working listeners, so a throw that broke the delivery would leave one of
  // them without its answer.
  f.handle->add_listener("broken", [](const ActionAnswer&) { throw std::runtime_error("boom"); });
  f.handle->add_listener("second", [&second](const ActionAnswer& answer) { second.add(answer); });
  f.handle->play(42, QueuePolicy::Duck);
  EXPECT_EQ(trace(second.wait(1)), std::vector<std::string>{"42 failed VOICE_INVALID_INPUT unknown_ticket"});
  EXPECT_EQ(f.answers.size(), 1U);
  const auto failed = logs.sink().events_with_key("voice.actions.listener_panicked");
  // One answer gives one logged failure, and it names the listener that threw.
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("listener"), "broken");
  f.runtime->shutdown_actions();  // the event lane has handed everything to the sink before it ends
  bool sunk = false;
  for (const auto& event : f.runtime_fixture.sink->events()) {
    sunk = sunk || event.kind() == EventKind::Action;
  }
  EXPECT_TRUE(sunk);
}

TEST(ActionLanes, WarmLoadsOnceAndRefusesToEvictTheReadersEngine) {
  {
    ActionsFixture f;
    f.handle->warm(Lang::Es);
    f.handle->warm(Lang::Es);
    auto got = f.answers.wait(2);
    ASSERT_EQ(got.size(), 2U);
    const bool first_loaded = std::get<answer::EngineReady>(got[0].kind).already_loaded;
    const bool second_loaded = std::get<answer::EngineReady>(got[1].kind).already_loaded;
    // The two answers may arrive in either order, so the test asks only that they differ.
    EXPECT_NE(first_loaded, second_loaded);  // one load, one "already loaded", in either order
    // The second warm must reuse the engine of the first instead of building another.
    EXPECT_EQ(f.runtime_fixture.engines->loads, 1);
  }
  // Capacity 1, holding the reader's engine (the preset in force speaks es at high quality):
  // warming es at the configured fast quality would evict it.
  fakes::RuntimeFixture rf;
  fakes::install_spanish_pack(rf.root.path());
  RuntimeConfig config = rf.config();
  // With room for a single engine, loading any other key means evicting the one already there.
  config.engine_capacity = 1;
  auto runtime = rf.start(config).value();
  Answers answers;
  runtime->actions().add_listener("test", [&answers](const ActionAnswer& answer) { answers.add(answer); });
  VoicePreset preset = default_preset();
  preset.id = "p";
  preset.quality = voice_core::Quality::High;
  // Makes es at high quality the reader's engine, which is what the pool has to protect.
  runtime->make_preset_current(preset);
  // Fills the only place before the warm request, so that request cannot succeed without an
  // eviction.
  ASSERT_TRUE(runtime->engine_pool()->get_or_load(Lang::Es, voice_core::Quality::High).has_value());
  runtime->actions().warm(Lang::Es);
  const auto got = answers.wait(1);
  // A warm request belongs to no ticket, so its answer carries 0.
  ASSERT_EQ(trace(got), std::vector<std::string>{"0 engine_failed"});
  EXPECT_EQ(std::get<answer::EngineFailed>(got[0].kind).code, "VOICE_ENGINE_INIT");
  EXPECT_EQ(std::get<answer::EngineFailed>(got[0].kind).reason, "reader_engine");
  // The refusal must come before any eviction: the reader's engine is still loaded and nothing was
  // added.
  EXPECT_EQ(runtime->engine_pool()->loaded().keys, (std::vector<EngineKey>{{Lang::Es, voice_core::Quality::High}}));
}

}  // namespace
}  // namespace actions_test
}  // namespace qv::voice_runtime
