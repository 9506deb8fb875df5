// tests/reader/planner_test.cpp - what the reader says next: order, expiry, limits, languages,
// templates, voices and the "queue" events.
#include "qv/voice_runtime/reader/planner.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <thread>

#include "../fakes/recording_sink.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_chat/reader_template.hpp"
#include "qv/voice_runtime/reader/lang_detect.hpp"

namespace qv::voice_runtime {
namespace planner_test {
namespace {

using voice_chat::ChatItem;
using voice_core::Lang;

// Wall-clock milliseconds at which the virtual clocks here start. It is fixed because the ids of
// manual items contain the wall time.
constexpr std::int64_t kStartWall = 1'800'000'000'000;

// Settings with the filters that would interfere turned off: the tests send the same "hola" again
// and again, sometimes with the same id and user, and spam checks, cooldown or deduplication could
// refuse it. Language detection is off too, so items get the default language unless a test turns
// it on.
voice_chat::Wire reader_on() {
  voice_chat::Wire w;
  w.enabled = true;
  w.read.shares = true;
  w.spam.enabled = false;
  w.user_cooldown_ms = 0;
  w.dedup_window_ms = 0;
  w.detect_lang = false;
  return w;
}

ChatItem comment(std::string id, std::string user, std::string text) {
  ChatItem item = ChatItem::build(std::move(id), std::move(user), std::move(text), 0);
  return item;
}
// The count chooses the wording: 1 gives "gus envió Rosa" without a number, while larger counts
// are spelled out in words.
ChatItem gift(std::string id, std::string user, std::uint32_t count) {
  return ChatItem::make(std::move(id), std::move(user), voice_chat::ChatGift{"Rosa", count, 1}, 0);
}

// Drives a planner by hand on the test's own thread: send applies one message, planned makes it
// choose jobs and empties the job queue. Time moves only when a test advances the clock. The
// planner holds the clock's address and a callback that captures this, so the fixture must stay
// where it was built; planner is declared last and is therefore destroyed before what it uses.
struct PlannerFixture {
  ::qv::testing::TempFolder root{"qv-planner-"};
  async::VirtualClock clock{kStartWall, 0};
  std::shared_ptr<ReaderShared> shared = std::make_shared<ReaderShared>();
  std::shared_ptr<fakes::RecordingSink> sink = std::make_shared<fakes::RecordingSink>();
  int ready_calls = 0;
  // The callback reads this on each call, so a test can change the pack's answer after the planner
  // has been built.
  bool ready = true;
  // The planner gets a copy of the sending end; the receiving end stays here for planned to read.
  std::pair<async::QueueSender<SpeakJob>, async::QueueReceiver<SpeakJob>> jobs = async::unbounded<SpeakJob>();
  std::unique_ptr<ReaderPlanner> planner;

  explicit PlannerFixture(voice_chat::Wire settings = reader_on()) {
    PlannerDeps deps;
    deps.shared = shared;
    deps.sink = sink;
    deps.pack_ready = [this](Lang) {
      ++ready_calls;
      return ready;
    };
    // Readiness for a given quality is fixed at true and does not follow the ready flag.
    deps.pack_ready_at = [](Lang, voice_core::Quality) { return true; };
    deps.voices = VoiceStore::open(root / "voices");
    deps.clock = &clock;
    planner = std::make_unique<ReaderPlanner>(std::move(deps), settings, nullptr, jobs.first);
  }

  void send(ReaderMsg msg) { ASSERT_TRUE(planner->handle(std::move(msg))); }
  // Returns the jobs chosen by a single plan call. They stay in flight until a Done with their seq
  // is sent, so with two outstanding the next call returns nothing.
  std::vector<SpeakJob> planned() {
    planner->plan();
    std::vector<SpeakJob> out;
    while (auto job = jobs.second.try_recv()) {
      out.push_back(std::move(*job));
    }
    return out;
  }
  // Keeps the ids and discards the jobs, seq included. Use planned instead when the test must
  // later send Done for them.
  std::vector<std::string> planned_ids() {
    std::vector<std::string> ids;
    for (const auto& job : planned()) {
      ids.push_back(job.item_id);
    }
    return ids;
  }
};

// The gift arrives last and is spoken first; comments follow in order of arrival. Of the four
// items two go in flight, and pending then counts just the other two.
TEST(ReaderPlanner, SpeaksByPriorityWithAtMostTwoInFlight) {
  PlannerFixture f;
  f.send(reader_msg::Event{comment("A", "ana", "hola a")});
  f.send(reader_msg::Event{comment("B", "bea", "hola b")});
  f.send(reader_msg::Event{comment("C", "cris", "hola c")});
  f.send(reader_msg::Event{gift("G", "gus", 1)});
  const auto first = f.planned();
  ASSERT_EQ(first.size(), 2U);
  EXPECT_EQ(first[0].item_id, "G");
  EXPECT_EQ(first[1].item_id, "A");
  EXPECT_EQ(first[0].text, "gus envió Rosa");
  EXPECT_EQ(first[1].text, "ana dice: hola a");
  EXPECT_TRUE(f.planned().empty());  // two in flight: nothing more
  EXPECT_EQ(f.planner->filter().pending(), 2U);

  // One Done frees one slot, so exactly one more job, B, comes out and C keeps waiting.
  f.send(reader_msg::Done{first[0].seq});
  EXPECT_EQ(f.planned_ids(), std::vector<std::string>{"B"});
  f.send(reader_msg::Done{999});  // unknown seq: nothing changes
  EXPECT_TRUE(f.planned().empty());
}

TEST(ReaderPlanner, TheSweepExpiresOldCommentsButKeepsGifts) {
  PlannerFixture f;
  // Pausing keeps the items in the queue while the clock goes on, so they age without being
  // spoken.
  f.send(reader_msg::Pause{true});
  f.send(reader_msg::Event{comment("old", "ana", "hola")});
  f.send(reader_msg::Event{gift("g", "gus", 1)});
  f.clock.advance(30'000);
  f.planner->expiry_sweep();
  EXPECT_EQ(f.planner->filter().pending(), 2U);  // 30 s old is not older than ttl_ms
  // 30,000 ms is exactly the limit and still allowed; at 31,000 ms the comment is too old. The
  // gift has the same age and stays.
  f.clock.advance(1'000);
  f.planner->expiry_sweep();
  EXPECT_EQ(f.planner->filter().pending(), 1U);
  EXPECT_EQ(f.planner->filter().stats().expired, 1U);
  f.send(reader_msg::Pause{false});
  EXPECT_EQ(f.planned_ids(), std::vector<std::string>{"g"});
}

TEST(ReaderPlanner, ALoweredQueueLimitEvictsTheOldestOfTheLowestPriorities) {
  PlannerFixture f;
  f.send(reader_msg::Pause{true});
  f.send(reader_msg::Event{gift("g", "gus", 1)});
  for (int i = 0; i < 4; ++i) {
    f.send(reader_msg::Event{comment("c" + std::to_string(i), "u" + std::to_string(i), "hola")});
  }
  auto settings = reader_on();
  // Five items against a limit of 2 means three evictions: c0, c1 and c2, oldest first. The gift
  // is older than all of them but outranks comments. The eviction happens as soon as the settings
  // arrive, without waiting for another chat item.
  settings.max_pending = 2;
  f.send(reader_msg::Settings{settings});
  EXPECT_EQ(f.planner->filter().stats().evicted, 3U);
  f.send(reader_msg::Pause{false});
  EXPECT_EQ(f.planned_ids(), (std::vector<std::string>{"g", "c3"}));
}

TEST(ReaderPlanner, TurningTheReaderOffClearsTheQueueAndCancelsWhatIsInFlight) {
  PlannerFixture f;
  for (int i = 0; i < 5; ++i) {
    f.send(reader_msg::Event{comment("c" + std::to_string(i), "u" + std::to_string(i), "hola")});
  }
  // Two of the five comments go in flight and three stay pending. Only those three count as
  // cleared below; the other two are stopped through their cancel tokens.
  const auto in_flight = f.planned();
  ASSERT_EQ(in_flight.size(), 2U);
  auto off = reader_on();
  off.enabled = false;
  f.send(reader_msg::Settings{off});
  EXPECT_EQ(f.planner->filter().pending(), 0U);
  EXPECT_EQ(f.planner->filter().stats().cleared, 3U);
  // These jobs have already left the planner, so the check also shows that a job's token shares
  // its state with the one the planner keeps.
  EXPECT_TRUE(in_flight[0].cancel.cancelled());
  EXPECT_TRUE(in_flight[1].cancel.cancelled());

  // Already off: new chat is refused and nothing more is cleared; a Say is still read.
  f.send(reader_msg::Event{comment("late", "zoe", "hola")});
  f.send(reader_msg::Settings{off});
  EXPECT_EQ(f.planner->filter().stats().cleared, 3U);
  EXPECT_EQ(f.planner->filter().stats().rejected[0], 1U);  // disabled
  f.send(reader_msg::Say{"hola", std::nullopt});
  EXPECT_EQ(f.planner->filter().pending(), 1U);
}

// A manual id joins the wall time and a running number, here manual-1800000000000-1 and
// manual-1800000000005-2. Without a language the item is Spanish under the plain streamer name;
// the English one carries the language code in its nickname and gets an English voice.
TEST(ReaderPlanner, SayBuildsManualItemsInTheGivenOrDefaultLanguage) {
  PlannerFixture f;
  f.send(reader_msg::Say{"bienvenidos al directo", std::nullopt});
  // Both items are planned together afterwards, so the 5 ms difference in their ids shows that the
  // time is taken when the Say message is handled, not when the job is planned.
  f.clock.advance(5);
  f.send(reader_msg::Say{"welcome everybody", Lang::En});
  const auto jobs = f.planned();
  ASSERT_EQ(jobs.size(), 2U);
  EXPECT_EQ(jobs[0].item_id, fmt::format("manual-{}-1", kStartWall));
  EXPECT_EQ(jobs[0].lang, Lang::Es);
  EXPECT_EQ(jobs[0].text, "bienvenidos al directo");  // the template is "{msg}"
  EXPECT_EQ(jobs[0].nickname, "__streamer__");
  EXPECT_EQ(jobs[1].item_id, fmt::format("manual-{}-2", kStartWall + 5));
  EXPECT_EQ(jobs[1].lang, Lang::En);
  EXPECT_EQ(jobs[1].nickname, "__streamer__en");
  EXPECT_EQ(jobs[1].voice.lang, Lang::En);
}

// A language is reported only when its score is high enough and clearly ahead: 5 against 1 passes,
// 2 against 2 does not, and a single point is too little even without a rival. No result means the
// caller has to choose the language some other way.
TEST(LangDetect, ScoresMarksAndWords) {
  struct Case {
    std::string_view text;
    std::optional<Lang> lang;
  };
  const Case cases[] = {
      {"hola amigos como estas", Lang::Es},  // es 5, pt 1
      {"amigo como", std::nullopt},          // es 2, pt 2: a ratio of 0.5
      {"thanks for the stream guys", Lang::En},
      {"obrigado pela live, você é demais", Lang::Pt},
      {"merci beaucoup pour le live", Lang::Fr},
      {"danke, das ist sehr schön", Lang::De},
      {"grazie ragazzi, tutto bello", Lang::It},
      {"bedankt allemaal, heel mooi", Lang::Nl},
      {"¿¡ñ!?", Lang::Es},                             // marks alone: es 3
      {"Straße", std::nullopt},                         // one mark: a score of 1 is not enough
      {"HOLA AMIGOS", Lang::Es},                        // words are lowercased
      {"c'est très bien", Lang::Fr},  // the apostrophe belongs to the word: fr 5, es 1
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_lang(c.text), c.lang) << c.text;
  }
  // Fixes positions in the score array: Spanish is at index 0 and Portuguese at index 2.
  EXPECT_EQ(lang_scores("hola amigos como estas")[0], 5U);
  EXPECT_EQ(lang_scores("hola amigos como estas")[2], 1U);
}

// Follows the three ways a comment gets its language. Tom's first comment is detected as English,
// his one-word comment reuses that, and Ana's one word has nothing to reuse and falls back to
// Spanish. Each of the three counters therefore ends at 1.
TEST(ReaderPlanner, DetectedLanguagesStickToTheUserUntilReset) {
  auto settings = reader_on();
  settings.detect_lang = true;
  PlannerFixture f(settings);
  f.send(reader_msg::Event{comment("1", "tom", "thanks for the stream guys")});
  f.send(reader_msg::Event{comment("2", "tom", "lol")});   // one word: never detected
  f.send(reader_msg::Event{comment("3", "ana", "hello")});  // one word, unknown user: default
  auto jobs = f.planned();
  // The limit of two in flight holds back Ana's comment, so both slots are released before the
  // second plan.
  f.send(reader_msg::Done{jobs[0].seq});
  f.send(reader_msg::Done{jobs[1].seq});
  auto more = f.planned();
  jobs.insert(jobs.end(), more.begin(), more.end());
  ASSERT_EQ(jobs.size(), 3U);
  EXPECT_EQ(jobs[0].lang, Lang::En);
  EXPECT_EQ(jobs[1].lang, Lang::En);
  EXPECT_EQ(jobs[2].lang, Lang::Es);
  const auto& stats = f.planner->filter().stats();
  EXPECT_EQ(stats.lang_detected, 1U);
  EXPECT_EQ(stats.lang_sticky, 1U);
  EXPECT_EQ(stats.lang_default, 1U);

  // The first two were already reported, and a Done for an unknown seq changes nothing; this loop
  // is needed to release the third job.
  for (const auto& job : jobs) f.send(reader_msg::Done{job.seq});
  f.send(reader_msg::Event{gift("4", "tom", 2)});
  auto gifts = f.planned();
  ASSERT_EQ(gifts.size(), 1U);
  EXPECT_EQ(gifts[0].lang, Lang::En);  // gifts use the remembered language
  EXPECT_EQ(gifts[0].text, "tom sent two Rosa");
  f.send(reader_msg::Done{gifts[0].seq});
  // Reset forgets the languages remembered per user, so Tom's next gift is read in the default
  // Spanish although the previous one was English.
  f.send(reader_msg::Reset{});
  f.send(reader_msg::Event{gift("5", "tom", 1)});
  auto after = f.planned();
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after[0].lang, Lang::Es);
}

// Renders each kind of item directly, without a planner or filter. The expected strings also fix
// word order and spacing, such as the German verb after the gift name and the French space before
// the colon.
TEST(ReaderPlanner, DefaultTemplatesOfEveryLanguageAndKind) {
  struct Case {
    Lang lang;
    std::string_view comment, gift, gift_one, follow, share;
  };
  const Case cases[] = {
      {Lang::Es, "Ana dice: hola", "Ana envió tres Rosa", "Ana envió Rosa", "Ana te sigue", "Ana compartió el directo"},
      {Lang::En, "Ana says: hola", "Ana sent three Rosa", "Ana sent Rosa", "Ana followed you", "Ana shared the live"},
      {Lang::Pt, "Ana disse: hola", "Ana enviou três Rosa", "Ana enviou Rosa", "Ana começou a seguir você",
       "Ana compartilhou a live"},
      {Lang::Fr, "Ana dit : hola", "Ana a envoyé trois Rosa", "Ana a envoyé Rosa", "Ana te suit", "Ana a partagé le live"},
      {Lang::De, "Ana sagt: hola", "Ana hat drei Rosa geschickt", "Ana hat Rosa geschickt", "Ana folgt dir jetzt",
       "Ana hat den Live geteilt"},
      {Lang::It, "Ana dice: hola", "Ana ha inviato tre Rosa", "Ana ha inviato Rosa", "Ana ti segue",
       "Ana ha condiviso la live"},
      {Lang::Nl, "Ana zegt: hola", "Ana stuurde drie Rosa", "Ana stuurde Rosa", "Ana volgt je nu", "Ana deelde de live"},
  };
  // Default settings and an empty pronouncer, so the built-in wording of each language comes out
  // unchanged.
  const voice_chat::Wire w;
  const voice_chat::Pronouncer none;
  // Builds the queued item by hand because the template takes a comment's words from q.text,
  // separately from the item. The other kinds need no text and pass an empty string.
  const auto render = [&](ChatItem item, std::string text, Lang lang) {
    voice_chat::QueuedChat q;
    q.item = std::move(item);
    q.text = std::move(text);
    return voice_chat::render_template(q, lang, w, none);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(voice_core::lang_code(c.lang));
    EXPECT_EQ(render(ChatItem::build("1", "Ana", "hola", 0), "hola", c.lang), c.comment);
    EXPECT_EQ(render(ChatItem::make("1", "Ana", voice_chat::ChatGift{"Rosa", 3, 1}, 0), "", c.lang), c.gift);
    EXPECT_EQ(render(ChatItem::make("1", "Ana", voice_chat::ChatGift{"Rosa", 1, 1}, 0), "", c.lang), c.gift_one);
    EXPECT_EQ(render(ChatItem::make("1", "Ana", voice_chat::ChatFollow{}, 0), "", c.lang), c.follow);
    EXPECT_EQ(render(ChatItem::make("1", "Ana", voice_chat::ChatShare{}, 0), "", c.lang), c.share);
  }
}

// Counts refills of the voice cache through the missing-voice log entry, which appears once per
// refill while the preset names a voice that does not exist. Each round plans two comments, so
// looking the voice up per comment would add 2 to the count instead of 1.
TEST(ReaderPlanner, TheVoiceCacheIsRefilledOnVoicePresetAndAChangedReadiness) {
  log::ScopedCapture logs;
  PlannerFixture f;
  ReaderPresetOptions preset;
  preset.preset_id = "p1";
  preset.preset_name = "Calma";
  preset.voice_id = "gone-voice";  // no such cloned voice folder
  preset.speed = 1.3F;
  preset.lang = Lang::Es;
  f.send(reader_msg::Preset{preset});
  // Each job is reported done at once, so the limit of two in flight never holds back a later
  // comment. With the preset's voice missing, a job falls back to another voice, to speed 1.0
  // instead of 1.3 and to no preset id.
  const auto say_twice = [&] {
    for (int i = 0; i < 2; ++i) {
      f.send(reader_msg::Event{comment("c", "u" + std::to_string(i), "hola")});
      for (const auto& job : f.planned()) {
        EXPECT_NE(job.voice.id, "gone-voice");
        EXPECT_FLOAT_EQ(job.speed, 1.0F);  // the preset's speed needs the preset's voice
        EXPECT_FALSE(job.preset_id.has_value());
        f.send(reader_msg::Done{job.seq});
      }
    }
  };
  say_twice();
  EXPECT_EQ(logs.count("voice.runtime.preset_voice_missing"), 1U);
  // A Voice message empties the cache but leaves the preset selected, hence one more log entry.
  f.send(reader_msg::Voice{std::make_shared<const VoiceSelection>()});
  say_twice();
  EXPECT_EQ(logs.count("voice.runtime.preset_voice_missing"), 2U);
  // Sending an identical preset also forces a refill; the planner does not skip it for being
  // equal.
  f.send(reader_msg::Preset{preset});
  say_twice();
  EXPECT_EQ(logs.count("voice.runtime.preset_voice_missing"), 3U);
  f.ready = false;  // the pack's answer changed
  say_twice();
  EXPECT_EQ(logs.count("voice.runtime.preset_voice_missing"), 4U);
}

TEST(ReaderPlanner, QueueEventsComeAtMostEveryHundredMillisecondsWithTwentyItems) {
  PlannerFixture f;
  f.send(reader_msg::Pause{true});
  for (int i = 0; i < 30; ++i) {
    f.send(reader_msg::Event{
        comment(std::string("c").append(std::to_string(i)), std::string("u").append(std::to_string(i)), "hola")});
  }
  // The first event goes out at once, with 30 items. The gift that follows makes the state dirty
  // again, but 99 ms is too soon; at 99 + 1 = 100 ms the second event is allowed.
  f.planner->publish_if_due();
  f.send(reader_msg::Event{gift("g", "gus", 1)});
  f.clock.advance(99);
  f.planner->publish_if_due();  // held back: dirty stays
  ASSERT_EQ(f.sink->queue_events().size(), 1U);
  f.clock.advance(1);
  f.planner->publish_if_due();
  f.planner->publish_if_due();  // nothing new
  const auto events = f.sink->queue_events();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].len, 30U);
  EXPECT_EQ(events[1].len, 31U);
  // The list is cut to 20 items while len still gives the full 31. Items are listed in speaking
  // order, so the gift comes before the oldest comment.
  ASSERT_EQ(events[1].pending.size(), 20U);
  EXPECT_EQ(events[1].pending[0].item_id, "g");
  EXPECT_EQ(events[1].pending[1].item_id, "c0");
  EXPECT_EQ(events[1].metrics.received, 31U);
}

// Runs the real loop on its own thread. The test looks at results only after the clock reports one
// sleeping thread, which means the loop has handled its messages and is waiting again.
TEST(ReaderPlanner, TheLoopSweepsOnlyWhenNothingArrivesFor250Milliseconds) {
  PlannerFixture f;
  auto [inbox, inbox_rx] = async::bounded<ReaderMsg>(kReaderInboxCapacity);
  // Queued before the planner starts, so its first queue event holds both items.
  ASSERT_TRUE(inbox.try_send(reader_msg::Pause{true}) == async::TrySend::Sent);
  ASSERT_TRUE(push_reader_event(inbox, *f.shared, comment("old", "ana", "hola")));
  ASSERT_TRUE(push_reader_event(inbox, *f.shared, gift("g", "gus", 1)));
  // The receiver moves into the thread's callable and goes away with it, so the push after join
  // fails because nobody is left to receive. The lambda is mutable because run needs to change the
  // receiver.
  std::thread thread([&, rx = std::move(inbox_rx)]() mutable { f.planner->run(rx); });
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  const auto queued = f.sink->queue_events();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.back().len, 2U);

  // Only the wall clock jumps, which makes the comment 31 s old. The inbox wait does not run on
  // wall time, so the jump alone cannot start a sweep.
  f.clock.set_wall(kStartWall + 31'000);  // old by the wall clock, but no timeout yet
  // Done with an unknown seq changes no item; it serves as traffic that starts the 250 ms of
  // silence afresh.
  ASSERT_TRUE(inbox.try_send(reader_msg::Done{0}) == async::TrySend::Sent);
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  f.clock.advance(100);  // lets the next queue event out, still no 250 ms of silence
  EXPECT_EQ(f.planner->filter().stats().expired, 0U);
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  // 100 + 150 = 250 ms since the last message, so the sweep runs now. The wake-up at 100 ms for
  // the queue event did not restart the count.
  f.clock.advance(150);
  ASSERT_TRUE(f.clock.wait_for_thread_sleepers(1));
  // The gift remains, since the sweep removes only the comment.
  EXPECT_EQ(f.shared->pending.load(), 1U);
  EXPECT_EQ(f.sink->queue_events().back().metrics.expired, 1U);

  ASSERT_TRUE(inbox.try_send(reader_msg::Shutdown{}) == async::TrySend::Sent);
  thread.join();
  EXPECT_FALSE(push_reader_event(inbox, *f.shared, comment("late", "ana", "hola")));  // planner gone
  // pushed counts attempts, including the refused one: "old", "g" and "late". Messages sent
  // straight to the inbox, such as Pause and Done, are not counted.
  EXPECT_EQ(f.shared->pushed.load(), 3U);
  EXPECT_EQ(f.shared->inbox_dropped.load(), 1U);
}

TEST(ReaderPlanner, AFullInboxDropsAndCountsWithoutWaiting) {
  ReaderShared shared;
  // rx is never read but must stay alive: a push also fails when the receiver is gone, and here
  // the refusal has to come from the full queue.
  auto [inbox, rx] = async::bounded<ReaderMsg>(kReaderInboxCapacity);
  for (std::size_t i = 0; i < kReaderInboxCapacity; ++i) {
    ASSERT_TRUE(push_reader_event(inbox, shared, comment("c", "u", "hola")));
  }
  EXPECT_FALSE(push_reader_event(inbox, shared, comment("c", "u", "hola")));
  EXPECT_EQ(shared.inbox_dropped.load(), 1U);
  // The refused push is counted too, so pushed exceeds the capacity by one.
  EXPECT_EQ(shared.pushed.load(), kReaderInboxCapacity + 1);
}

}  // namespace
}  // namespace planner_test
}  // namespace qv::voice_runtime
