// tests/engines/engine_pool_test.cpp - least-recently-used engines, the protected key, one load per miss.
#include "qv/voice_runtime/engines/engine_pool.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "../fakes/fake_engine.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::voice_runtime {
namespace engine_pool_test {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// The tests compare this whole list, so they check the order as well as the content. In the
// expected lists the engine used longest ago comes first.
std::vector<EngineKey> keys(const EnginePool& pool) { return pool.loaded().keys; }

TEST(EnginePool, EvictsTheLeastRecentlyUsedAndLogsEachEvictionOnce) {
  log::ScopedCapture logs;
  auto factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool(factory, 2);
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  // A lookup counts as a use, just as a load does, and so changes which engine goes next.
  ASSERT_NE(pool.lookup(Lang::Es, Quality::Fast), nullptr);  // es becomes the most recent
  // This lookup makes en the most recent, and the next one puts es back in front. From oldest to
  // newest the order runs es, en; then en, es; then es, en; then en, es. The load of pt therefore
  // drops en.
  auto held = pool.lookup(Lang::En, Quality::Fast);
  ASSERT_NE(pool.lookup(Lang::Es, Quality::Fast), nullptr);
  ASSERT_TRUE(pool.get_or_load(Lang::Pt, Quality::High).has_value());

  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::Es, Quality::Fast}, {Lang::Pt, Quality::High}}));
  const auto evicted = logs.sink().events_with_key("voice.runtime.engine_evicted");
  ASSERT_EQ(evicted.size(), 1U);
  EXPECT_EQ(evicted[0].text("lang"), "en");
  EXPECT_EQ(evicted[0].text("quality"), "fast");
  // The three misses, es, en and pt, account for the three loads; the lookups between them cost
  // none.
  EXPECT_EQ(factory->loads, 3);
  // A handle taken before the eviction still works.
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->info().lang, Lang::En);
  // Hits never load again.
  ASSERT_TRUE(pool.get_or_load(Lang::Pt, Quality::High).has_value());
  EXPECT_EQ(factory->loads, 3);
}

TEST(EnginePool, ClearReleasesEveryEngineAndTheNextUseLoadsAgain) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool(factory, 2);
  auto held = pool.get_or_load(Lang::Es, Quality::Fast).value();
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  // The pool gives up its own handles here, while the test still holds the es engine.
  pool.clear();
  EXPECT_TRUE(keys(pool).empty());
  EXPECT_EQ(held->info().lang, Lang::Es);  // a holder keeps its engine
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());
  // Loads are es, en and es again. The engine still held outside isn't taken back into the pool,
  // so for a while two es engines can exist.
  EXPECT_EQ(factory->loads, 3);
}

TEST(EnginePool, EvictingALanguageReleasesEveryQualityOfItAndNothingElse) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  // Room for three, so no load evicts anything and the next check sees the work of evict_lang
  // alone.
  EnginePool pool(factory, 3);
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::High).has_value());
  pool.evict_lang(Lang::Es);
  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::En, Quality::Fast}}));
  // Evicting a language with no entry changes nothing.
  pool.evict_lang(Lang::De);
  EXPECT_EQ(keys(pool).size(), 1U);
}

TEST(EnginePool, TheProtectedKeyIsSparedWhileAnotherEntryCanGo) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool(factory, 2);
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());  // the reader's, oldest
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  // Without this, es would be the next to go, as it is the oldest of the two.
  pool.set_protected_engine(EngineKey{Lang::Es, Quality::Fast});
  // The pool is full, so one engine must leave. It passes over es and takes en, although en was
  // used later.
  ASSERT_TRUE(pool.get_or_load(Lang::Fr, Quality::Fast).has_value());
  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::Es, Quality::Fast}, {Lang::Fr, Quality::Fast}}));
  // Lifting the protection puts es back under the ordinary rule. It is still the oldest, so the
  // load of de removes it and fr stays.
  pool.set_protected_engine(std::nullopt);
  EXPECT_EQ(pool.protected_engine(), std::nullopt);
  ASSERT_TRUE(pool.get_or_load(Lang::De, Quality::Fast).has_value());
  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::Fr, Quality::Fast}, {Lang::De, Quality::Fast}}));
}

TEST(EnginePool, CapacityZeroKeepsOneAndEvictsEvenTheProtectedOnlyEntry) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  // A capacity of zero is raised to one, so a loaded engine always has a place.
  EnginePool pool(factory, 0);
  EXPECT_EQ(pool.capacity(), 1U);
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());
  pool.set_protected_engine(EngineKey{Lang::Es, Quality::Fast});
  // The protected entry is the only one there, so there is nothing else to evict. Capacity wins
  // over protection and es leaves.
  ASSERT_TRUE(pool.get_or_load(Lang::It, Quality::Small).has_value());
  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::It, Quality::Small}}));
}

TEST(EnginePool, AFailedLoadAfterAnEvictionLeavesOneEngineFewer) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool(factory, 2);
  ASSERT_TRUE(pool.get_or_load(Lang::Es, Quality::Fast).has_value());
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  // Set after the first two loads, so that only the third one fails.
  factory->fail_with = voice_core::VoiceError(voice_core::Code::ModelMissing, "nl-fast.gguf");
  auto failed = pool.get_or_load(Lang::Nl, Quality::Fast);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), *factory->fail_with);
  // Room is made before the load is tried: es, the oldest, had already gone when nl failed. It
  // isn't brought back, and the pool drops from two engines to one.
  EXPECT_EQ(keys(pool), (std::vector<EngineKey>{{Lang::En, Quality::Fast}}));
}

TEST(EnginePool, TwoThreadsMissingOneKeyLoadItOnceAndShareTheEngine) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool(factory, 2);
  // Lets both threads go at the same moment, to make their misses overlap. If one still finishes
  // first, the other gets a hit and the checks below hold just the same.
  std::latch both_asking(2);
  EngineHandle first;
  EngineHandle second;
  // Each thread writes its own handle, and the main thread reads them only after both joins, so
  // they need no lock. A failed load becomes null.
  std::thread a([&] {
    both_asking.arrive_and_wait();
    first = pool.get_or_load(Lang::De, Quality::High).value_or(nullptr);
  });
  std::thread b([&] {
    both_asking.arrive_and_wait();
    second = pool.get_or_load(Lang::De, Quality::High).value_or(nullptr);
  });
  a.join();
  b.join();
  EXPECT_EQ(factory->loads, 1);
  // Checked before the comparison, because two failed loads would also compare equal.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
}

TEST(EnginePool, VoicesStayWithTheirEngineUntilItLeavesThePool) {
  auto factory = std::make_shared<fakes::FakeFactory>();
  // With room for one engine, the next load is sure to evict this one.
  EnginePool pool(factory, 1);
  auto engine = pool.get_or_load(Lang::Es, Quality::Fast).value();
  auto voice = engine->voice_named("alba").value();
  pool.cache_voice(engine, "builtin:es:alba", voice);
  EXPECT_EQ(pool.cached_voice(engine, "builtin:es:alba"), voice);
  EXPECT_EQ(pool.cached_voice(engine, "builtin:es:other"), nullptr);
  // Loading en pushes es out, and its cached voices go with it, even though the test still holds
  // the engine's handle.
  ASSERT_TRUE(pool.get_or_load(Lang::En, Quality::Fast).has_value());
  EXPECT_EQ(pool.cached_voice(engine, "builtin:es:alba"), nullptr);
  pool.cache_voice(engine, "builtin:es:alba", voice);  // the evicted engine's voices are not kept
  EXPECT_EQ(pool.cached_voice(engine, "builtin:es:alba"), nullptr);
}

}  // namespace
}  // namespace engine_pool_test
}  // namespace qv::voice_runtime
