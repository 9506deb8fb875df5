// tests/runtime/simulation_test.cpp - the drawn chat, its mix, the sender's pace and its stop.
#include "qv/voice_runtime/runtime/simulation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

#include "../fakes/runtime_fixture.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/voice_runtime/testtext/test_texts.hpp"

namespace qv::voice_runtime {
namespace simulation_test {
namespace {

using voice_chat::ChatComment;
using voice_chat::ChatFollow;
using voice_chat::ChatGift;
using voice_chat::ChatItem;
using voice_chat::ChatShare;
using voice_core::Lang;

// Polls every 2 ms on the real steady clock, so it still times out when the runtime under test
// runs on a virtual clock. The check comes before the deadline test, so a condition that becomes
// true during the last sleep still counts.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Builds the item a draw should give. The top-gifter badge and the fan-club level keep their
// defaults, so comparing whole items also checks that the simulation leaves those two alone.
ChatItem expected(std::string id, std::string name, voice_chat::ChatKind kind, std::string text, bool moderator,
                  bool subscriber, bool follower) {
  ChatItem item;
  item.id = std::move(id);
  // Must come before the next line, which moves `name` away; swapped, every user would read just
  // "sim-".
  item.user = std::string("sim-").append(name);
  item.nickname = std::move(name);
  item.text = std::move(text);
  item.kind = std::move(kind);
  item.badges.moderator = moderator;
  item.badges.subscriber = subscriber;
  item.badges.follower = follower;
  return item;
}

// Worked out by hand from the draw order (name, roll, the kind's draws, three badges).
TEST(SimulatedChat, AFixedSeedGivesTheGoldenSequence) {
  // The seed is also part of each id, followed by the event's index from 0: the third item is
  // "sim-1767225600008-2". Any change to the number or order of the draws shifts the later items
  // and breaks this list.
  const std::uint64_t seed = 1767225600008;
  const std::vector<ChatItem> golden = {
      expected("sim-1767225600008-0", "caro.sol", ChatComment{}, "vamos que se puede <3", false, false, false),
      expected("sim-1767225600008-1", "el_pancho77", ChatFollow{}, "", false, false, true),
      expected("sim-1767225600008-2", "rulo_play", ChatGift{"Galaxia", 10, 5}, "", false, false, false),
      expected("sim-1767225600008-3", "pepe.lagos", ChatComment{}, "me encanta tu voz", false, true, false),
      expected("sim-1767225600008-4", "pepe.lagos", ChatComment{}, "ganaste un premio!! llama al 600 123 456", false,
               false, false),
      expected("sim-1767225600008-5", "caro.sol", ChatComment{}, "de dónde eres?", false, false, true),
      expected("sim-1767225600008-6", "diegokiller", ChatComment{}, "vamos que se puede", true, false, true),
      expected("sim-1767225600008-7", "beto.fz", ChatComment{}, "esto es una m.i.e.r.d.a", false, true, false),
  };
  EXPECT_EQ(simulated_chat(Lang::Es, seed, 8), golden);
  // Two calls with the same arguments must agree, so no random state may carry over from one call
  // to the next.
  EXPECT_EQ(simulated_chat(Lang::Es, seed, 8), simulated_chat(Lang::Es, seed, 8));
  // A count above the maximum is cut down, not refused; a count of 0 gives an empty list.
  EXPECT_EQ(simulated_chat(Lang::Es, seed, 5000).size(), kSimulationMaxEvents);
  EXPECT_TRUE(simulated_chat(Lang::Es, seed, 0).empty());
}

// Sorts 2000 drawn items into seven kinds and compares each share with its expected percentage.
// The seed is fixed, so the counts are the same on every run; the tolerances leave room for a
// change of seed or texts.
TEST(SimulatedChat, TheMixOverTwoThousandEventsFollowsTheRolls) {
  const TestTexts& texts = test_texts_for(Lang::Es);
  const auto in = [](const auto& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  };
  std::map<std::string, int> kinds;
  int with_emoji = 0;
  const std::vector<ChatItem> items = simulated_chat(Lang::Es, 1767225600008, 2000);
  for (const ChatItem& item : items) {
    EXPECT_FALSE(item.badges.top_gifter);
    EXPECT_EQ(item.badges.fan_club_level, 0U);
    // The kind is tested before the text, since only comments are told apart by their lists. List
    // matches are exact, so a text with a symbol added to it falls through to "comment".
    if (item.gift() != nullptr) {
      ++kinds["gift"];
    } else if (std::holds_alternative<ChatFollow>(item.kind)) {
      ++kinds["follow"];
    } else if (std::holds_alternative<ChatShare>(item.kind)) {
      ++kinds["share"];
    } else if (in(texts.rude, item.text)) {
      ++kinds["rude"];
    } else if (in(texts.spam, item.text)) {
      ++kinds["spam"];
    } else if (in(texts.questions, item.text)) {
      ++kinds["question"];
    } else {
      ++kinds["comment"];
      // The symbol is whatever follows the last space: "vamos que se puede <3" yields "<3".
      // Without the npos test, `space + 1` would wrap to 0 and a text with no space would be
      // looked up whole.
      const std::size_t space = item.text.rfind(' ');
      if (space != std::string::npos && in(texts.symbols, item.text.substr(space + 1))) ++with_emoji;
    }
  }
  // Each pair is the expected percentage and its tolerance; the seven percentages add up to 100.
  const std::map<std::string, std::pair<double, double>> shares = {
      {"gift", {12, 2.5}}, {"follow", {10, 2.5}},   {"share", {3, 1.5}},    {"rude", {7, 2}},
      {"spam", {7, 2}},    {"question", {16, 2.5}}, {"comment", {45, 3.5}},
  };
  for (const auto& [kind, share] : shares) {
    // With 2000 events, one percent is 20 events, hence the division: 240 gifts read as 12, and
    // 190 to 290 pass. `kinds[kind]` creates a 0 for a kind that was never drawn, so a missing
    // kind fails here and is not skipped.
    EXPECT_NEAR(kinds[kind] / 20.0, share.first, share.second) << kind;
  }
  // About one comment in three ends in a symbol. With 900 comments, 255 to 345 of them pass.
  EXPECT_NEAR(static_cast<double>(with_emoji) / kinds["comment"], 1.0 / 3.0, 0.05);
}

TEST(SimulatedChat, EveryLanguageHasFullListsWithTikTokSecondAmongTheGifts) {
  for (Lang lang : voice_core::kAllLangs) {
    const TestTexts& texts = test_texts_for(lang);
    // The position matters, not just the presence: index 1 must hold this gift in each language.
    EXPECT_EQ(texts.gifts[1], "TikTok") << voice_core::lang_code(lang);
    // The lists are turned into spans because a braced list in a range-for needs one element type.
    for (const auto& list : {std::span<const std::string_view>(texts.user_names), std::span<const std::string_view>(texts.gifts),
                             std::span<const std::string_view>(texts.rude), std::span<const std::string_view>(texts.spam)}) {
      for (std::string_view line : list) EXPECT_FALSE(line.empty()) << voice_core::lang_code(lang);
    }
  }
}

TEST(SimulationStop, ARaiseEndsASleepOfAnyLengthAndCountsOnce) {
  async::VirtualClock clock;
  SimulationStop stop;
  // Nothing advances the virtual clock in this test, so the raise is the only thing that can end
  // this sleep.
  auto sleeper = std::async(std::launch::async, [&] { stop.sleep(clock, std::int64_t{1} << 40); });
  // Waits until the sleeper is really asleep. If the raise came first, the test could pass without
  // a sleep ever being woken.
  ASSERT_TRUE(clock.wait_for_thread_sleepers(1));
  EXPECT_TRUE(stop.raise());
  // The time limit makes a missed wake-up show as a failed check. The future of std::async waits
  // in its destructor, so the message has to be out before that.
  EXPECT_EQ(sleeper.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the raise did not wake the sleep";
  // Only the call that changes the state returns true; later ones return false and the stop stays
  // raised.
  EXPECT_FALSE(stop.raise());
  EXPECT_TRUE(stop.raised());
}

struct SimulationFixture : fakes::RuntimeFixture {
  // Counts what reached the reader over the runtime's whole life. Simulation progress covers the
  // latest run only, so the tests compare the two.
  std::uint64_t pushed(const VoiceRuntime& runtime) const { return runtime.reader_shared()->pushed.load(); }
};

TEST(Simulation, RunsToItsEndAtTheRateThenReadsFinished) {
  SimulationFixture f;
  auto runtime = f.start();
  const auto begun = std::chrono::steady_clock::now();
  // The rate of 100 is cut to 20 per second, which the result reports, and that gives 1000 / 20 =
  // 50 ms between events.
  const SimulationStarted started = start_simulation(*runtime, Lang::En, 3, 100.0).value();
  EXPECT_EQ(started.total, 3U);
  EXPECT_EQ(started.rate, 20.0);
  ASSERT_TRUE(eventually([&] { return !simulation_progress(*runtime).running; }));
  // Three intervals make 150 ms, and 10 ms are left for timer rounding. So the sender also waits
  // out an interval after its last event before it reads finished.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(140)) << "three 50 ms intervals";
  EXPECT_EQ(simulation_progress(*runtime), (SimulationProgress{false, 3, 3}));
  EXPECT_EQ(f.pushed(*runtime), 3U);
  // The finished run stays readable until this call. Stop returns false because nothing was
  // running, yet it still clears the record back to the default progress.
  EXPECT_FALSE(stop_simulation(*runtime)) << "it had finished";
  EXPECT_EQ(simulation_progress(*runtime), SimulationProgress{});
}

// A stop used to wait out the sender's whole interval; now the sender's sleep wakes on it.
TEST(Simulation, AStopDuringALongIntervalEndsTheSenderAtOnce) {
  // Declared before the fixture and the runtime, so it is destroyed after both. It is never
  // advanced, so the second event never comes due.
  async::VirtualClock clock(1767225600000, 0);
  SimulationFixture f;
  f.clock = &clock;
  auto runtime = f.start();
  ASSERT_TRUE(start_simulation(*runtime, Lang::Es, 30, 0.001).has_value());  // one push per 1000 s
  // The first event goes out without waiting for an interval; otherwise `sent` would stay at 0 on
  // this clock.
  ASSERT_TRUE(eventually([&] { return simulation_progress(*runtime).sent == 1; }));
  EXPECT_TRUE(simulation_progress(*runtime).running);
  EXPECT_TRUE(stop_simulation(*runtime));
  EXPECT_FALSE(stop_simulation(*runtime));
  EXPECT_EQ(simulation_progress(*runtime), SimulationProgress{});
  EXPECT_EQ(f.pushed(*runtime), 1U);
  // Destroying the runtime joins the sender, which must not be asleep any more.
  auto ended = std::async(std::launch::async, [&runtime] { runtime.reset(); });
  // The reset runs on its own thread so that the test can limit the wait to 5 s; called directly,
  // a join on a sleeping sender would hang here with no message.
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the sender still sleeps out its interval";
}

TEST(Simulation, ANewStartStopsThePreviousOneAndCountsOnlyItself) {
  SimulationFixture f;
  auto runtime = f.start();
  ASSERT_TRUE(start_simulation(*runtime, Lang::Es, 30, 0.01).has_value());
  // Waits for the first run's one push, so the total below is fixed. Its next push is 100 s away
  // at this rate and cannot slip in.
  ASSERT_TRUE(eventually([&] { return simulation_progress(*runtime).sent == 1; }));
  const auto second = start_simulation(*runtime, Lang::Es, 2, 20.0);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(eventually([&] { return !simulation_progress(*runtime).running; }));
  EXPECT_EQ(simulation_progress(*runtime), (SimulationProgress{false, 2, 2}));
  // One push from the stopped run and two from the new one, while the progress above shows only
  // the new run's two.
  EXPECT_EQ(f.pushed(*runtime), 3U);
}

TEST(Simulation, RatesAndCountsAtTheirLimits) {
  SimulationFixture f;
  auto runtime = f.start();
  // Infinity is greater than 0 and NaN fails every comparison, so a plain `rate <= 0` check would
  // let both through. All four values must give the same error.
  for (double rate : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const auto refused = start_simulation(*runtime, Lang::Es, 1, rate);
    ASSERT_FALSE(refused.has_value()) << rate;
    EXPECT_EQ(refused.error().code(), voice_core::Code::InvalidInput);
    EXPECT_EQ(refused.error().detail(), "rate debe ser > 0");
  }
  EXPECT_EQ(start_simulation(*runtime, Lang::Es, 5000, 20.0).value().total, 2000U);
  // At 20 per second the 2000 events would take 100 s, so the run is stopped here.
  EXPECT_TRUE(stop_simulation(*runtime));
  // This rate is above 0 and passes the check, but 1 / 1e-310 is 1e310, beyond the largest double
  // of about 1.8e308. The interval cannot be represented, and that is thrown, not returned as an
  // error.
  EXPECT_THROW((void)start_simulation(*runtime, Lang::Es, 1, 1e-310), std::overflow_error);
  // A count of 0 is a valid run that ends by itself and leaves a finished record of 0 of 0.
  const SimulationStarted none = start_simulation(*runtime, Lang::Es, 0, 1.0).value();
  EXPECT_EQ(none.total, 0U);
  ASSERT_TRUE(eventually([&] { return !simulation_progress(*runtime).running; }));
  EXPECT_EQ(simulation_progress(*runtime), (SimulationProgress{false, 0, 0}));
}

TEST(Simulation, AThreadThatCannotStartFailsAndRecordsNothing) {
  SimulationFixture f;
  const ThreadSpawner system = system_thread_spawner();
  // Refuses only the sender's thread and passes other names to the system spawner, so the runtime
  // itself starts normally.
  f.spawner = [system](const std::string& name, std::function<void()> body) -> std::expected<std::jthread, std::string> {
    if (name == "voice-sim") return std::unexpected(std::string("Resource temporarily unavailable"));
    return system(name, std::move(body));
  };
  auto runtime = f.start();
  const auto failed = start_simulation(*runtime, Lang::Es, 3, 1.0);
  ASSERT_FALSE(failed.has_value());
  // A thread failure here is an Io error, with the thread's name and the system's reason in the
  // detail.
  EXPECT_EQ(failed.error().code(), voice_core::Code::Io);
  EXPECT_EQ(failed.error().detail(), "hilo voice-sim: Resource temporarily unavailable");
  // The default progress shows that no run was recorded; a record left behind would report a
  // simulation that no thread is working on.
  EXPECT_EQ(simulation_progress(*runtime), SimulationProgress{});
}

}  // namespace
}  // namespace simulation_test
}  // namespace qv::voice_runtime
