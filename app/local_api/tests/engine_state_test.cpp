// Tests of the rule memory in agent.db: what a save writes, what a fresh store loads back, and
// how a failed or dropped job is made good by the next save.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <tuple>
#include <vector>

#include "local_api/adapters/engine_state.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::local_api {
namespace engine_state_test {
namespace {

using qv::local_api::EngineState;

// Midnight UTC on 1 January 2026 in milliseconds, and the virtual clock's start. Rows written
// before a test advances the clock carry this value as updated_ms.
constexpr std::int64_t kT0 = 1'767'225'600'000;
const std::string kUser = "0190c000-0000-7000-8000-0000000000aa";
const std::string kLiveA = "0190a000-0000-7000-8000-00000000000a";
const std::string kLiveB = "0190a000-0000-7000-8000-00000000000b";

text::Uuid uuid(const std::string& text) { return *text::Uuid::parse_canonical(text); }

using CooldownRow = std::tuple<std::string, std::string, std::int64_t>;                              // game, rule, at
using CounterRow = std::tuple<std::string, std::string, std::string, std::int64_t, std::int64_t>;  // game, live, rule, likes, updated

// Tests save through one store, then look at the rows through a separate read connection or
// another fresh store, so what they compare comes from the file and not from the saving store's
// own memory.
class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    auto schema = async::block_on(runtime_, ensure_engine_schema(*database_));
    ASSERT_TRUE(schema.has_value()) << schema.error();
  }

  // A store as a new process would build it.
  [[nodiscard]] std::unique_ptr<SqliteEngineStateStore> fresh_store() {
    // The user is read through `this` rather than copied, so a store sees later changes to user_
    // and must not outlive the fixture. The new store has cached nothing, which sends its first
    // load or update to the file.
    return std::make_unique<SqliteEngineStateStore>(*database_, [this] { return user_; }, clock_);
  }

  // Waits until every job queued so far has run and committed.
  void drain() {
    // An empty job takes its place behind the ones queued before it, so waiting for its result
    // waits for them too.
    auto done = async::block_on(runtime_, database_->write([](db::Connection&) -> std::expected<void, db::Error> {
      return {};
    }));
    ASSERT_TRUE(done.has_value());
  }

  void execute(std::string sql) {
    // The change goes round the stores: what they have cached still holds the old values
    // afterwards.
    auto done = async::block_on(runtime_, database_->write([sql](db::Connection& c) -> std::expected<void, db::Error> {
      auto ran = c.execute(sql);
      if (!ran) return std::unexpected(ran.error());
      return {};
    }));
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }

  [[nodiscard]] std::vector<CooldownRow> cooldown_rows() {
    drain();
    auto connection = db::open_read_connection(database_->path());
    auto statement = connection->prepare("SELECT game_id, rule_id, last_fire_ms FROM rules_cooldowns ORDER BY 1, 2");
    std::vector<CooldownRow> rows;
    while (*statement->step()) {
      // A canonical UUID has 36 characters, so substr(34) keeps the last two: game_ becomes "01"
      // and other_game_ "02".
      rows.emplace_back(statement->column_text(0).substr(34), statement->column_text(1), statement->column_int64(2));
    }
    return rows;
  }

  [[nodiscard]] std::vector<CounterRow> counter_rows() {
    drain();
    auto connection = db::open_read_connection(database_->path());
    auto statement = connection->prepare(
        "SELECT game_id, live_id, rule_id, likes, updated_ms FROM rules_counters ORDER BY 1, 2, 3");
    std::vector<CounterRow> rows;
    while (*statement->step()) {
      rows.emplace_back(statement->column_text(0).substr(34), statement->column_text(1).substr(35),
                        statement->column_text(2), statement->column_int64(3), statement->column_int64(4));
    }
    return rows;
  }

  // Members are destroyed in reverse order, so the database goes before the runtime it was opened
  // with, and the folder holding its file goes last.
  testing::TempFolder folder_{"engine-state"};
  async::Runtime runtime_;
  std::optional<db::Database> database_;
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kT0, 0);
  std::optional<std::string> user_ = kUser;
  const text::Uuid game_ = uuid("0190b000-0000-7000-8000-000000000001");
  const text::Uuid other_game_ = uuid("0190b000-0000-7000-8000-000000000002");
};

TEST_F(EngineStateTest, ASavedStateLoadsBackEqualInAFreshProcess) {
  // Zero is a stored value here: r2's time 0 and l2's 0 likes must come back as entries, not
  // vanish as if unset.
  const EngineState state{{{"r1", kT0 - 5}, {"r2", 0}}, {{kLiveA, {{"l1", 25}, {"l2", 0}}}, {kLiveB, {{"l1", 3}}}}};
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, state).has_value());
  drain();
  const auto loaded = fresh_store()->load(game_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, state);
  // A game with no rows loads as an empty state, not as an error.
  EXPECT_EQ(fresh_store()->load(other_game_), EngineState{});
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 25, kT0},
                                                     {"01", "a", "l2", 0, kT0},
                                                     {"01", "b", "l1", 3, kT0}}));
}

TEST_F(EngineStateTest, TheFirstSaveOfAKeyNotLoadedRewritesOnlyThatKey) {
  ASSERT_TRUE(fresh_store()->save(game_, {{{"old", 1}}, {{kLiveA, {{"old", 9}}}}}).has_value());
  ASSERT_TRUE(fresh_store()->save(other_game_, {{{"kept", 2}}, {}}).has_value());
  drain();
  // This store has not loaded game_, so it can't know that "old" is on disk. Its first save has to
  // clear the game's rows in both tables, or "old" would survive beside "new".
  ASSERT_TRUE(fresh_store()->save(game_, {{{"new", 3}}, {}}).has_value());
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "new", 3}, {"02", "kept", 2}}));
  EXPECT_TRUE(counter_rows().empty());
}

TEST_F(EngineStateTest, LaterSavesWriteOnlyWhatChangedAndDeleteWhatIsGone) {
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, {{{"r1", 10}, {"r2", 20}}, {{kLiveA, {{"l1", 1}, {"l2", 2}}}}}).has_value());
  drain();
  // A row changed behind the store's back shows which later saves really write.
  execute("UPDATE rules_cooldowns SET last_fire_ms = 999 WHERE rule_id = 'r1'");

  // The state equals the last saved one, so r1 keeps the 999 planted above; a full rewrite would
  // put 10 back.
  ASSERT_TRUE(store->save(game_, {{{"r1", 10}, {"r2", 20}}, {{kLiveA, {{"l1", 1}, {"l2", 2}}}}}).has_value());
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 999}, {"01", "r2", 20}}));

  clock_->advance(5'000);
  // r2 and l2 are gone from the state, so their rows are deleted. The first live's l1 goes from 1
  // to 4 and the second live is new, so both rows get the advanced time; r1 is unchanged and keeps
  // 999.
  ASSERT_TRUE(store->save(game_, {{{"r1", 10}}, {{kLiveA, {{"l1", 4}}}, {kLiveB, {{"l1", 1}}}}}).has_value());
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 999}}));
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 4, kT0 + 5'000}, {"01", "b", "l1", 1, kT0 + 5'000}}));

  clock_->advance(5'000);
  // Only the second live's count changes, 1 to 2, so its row alone moves to kT0 + 10'000. The
  // first live's row keeps kT0 + 5'000, which shows it was not written again.
  ASSERT_TRUE(store->save(game_, {{{"r1", 10}}, {{kLiveA, {{"l1", 4}}}, {kLiveB, {{"l1", 2}}}}}).has_value());
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 4, kT0 + 5'000}, {"01", "b", "l1", 2, kT0 + 10'000}}));
}

TEST_F(EngineStateTest, WithoutAStorageKeyNothingIsReadOrWritten) {
  // No user, upper case, one character short, an x where a hyphen belongs, and a g that is no hex
  // digit: none of them gives a storage key.
  const std::vector<std::optional<std::string>> users = {
      std::nullopt, "0190C000-0000-7000-8000-0000000000AA", "0190c000-0000-7000-8000-0000000000a", "0190c000x0000-7000-8000-0000000000aa",
      "0190c000-0000-7000-8000-0000000000ag"};
  ASSERT_TRUE(fresh_store()->save(game_, {{{"r1", 1}}, {}}).has_value());
  drain();
  for (const auto& user : users) {
    user_ = user;
    auto store = fresh_store();
    const auto saved = store->save(game_, {{{"r2", 2}}, {}});
    ASSERT_FALSE(saved.has_value()) << user.value_or("none");
    EXPECT_EQ(saved.error(), "sin sesión");
    EXPECT_EQ(store->load(game_), EngineState{});
  }
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 1}}));
}

TEST_F(EngineStateTest, AJobThatFailsMakesTheNextSaveRewriteTheKey) {
  log::ScopedCapture capture;
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, {{{"r1", 100}}, {}}).has_value());
  drain();
  // The CHECK refuses the negative time, so r1's new time is lost with the job.
  ASSERT_TRUE(store->save(game_, {{{"r1", 200}, {"r2", -5}}, {}}).has_value());
  // The job is one unit: r2's refusal also undoes r1's 200, leaving 100 in the file. save itself
  // returned success, since the job runs on the writer and its failure reaches the log instead.
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 100}}));
  const auto failed = capture.sink().events_with_key("db.write_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("what"), "rules_state");
  EXPECT_NE(failed[0].text("error").find("CHECK"), std::string::npos);

  // r1 is 200 again, as in the lost save. Compared with that state it would look unchanged and
  // stay at 100 on disk, so after a failed job the store rewrites the whole key.
  ASSERT_TRUE(store->save(game_, {{{"r1", 200}, {"r3", 7}}, {{kLiveA, {{"l1", 3}}}}}).has_value());
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 200}, {"01", "r3", 7}}));
  // The rewrite committed: the next change is incremental again.
  execute("UPDATE rules_cooldowns SET last_fire_ms = 999 WHERE rule_id = 'r3'");
  // r1 alone changes, so r3 keeps its planted 999. Had the store gone on rewriting the key, r3
  // would be 7 again.
  ASSERT_TRUE(store->save(game_, {{{"r1", 300}, {"r3", 7}}, {{kLiveA, {{"l1", 3}}}}}).has_value());
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 300}, {"01", "r3", 999}}));
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 3, kT0}}));
}

TEST_F(EngineStateTest, ASaveDroppedByAFullQueueIsWrittenByTheNextSave) {
  log::ScopedCapture capture;
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, {{{"r1", 100}}, {}}).has_value());
  drain();

  // The job sets `entered` once the writer is inside it, and `release` lets it end. The job holds
  // a reference to this local promise, so the promise has to outlive that call.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  ASSERT_TRUE(database_->write_detached("hold", [&entered, gate](db::Connection&) -> std::expected<void, db::Error> {
    entered.set_value();
    gate.wait();
    return {};
  }));
  entered.get_future().wait();  // the writer is inside the job: no slot the fillers take frees again
  // Queues empty jobs until one is refused, which fills the queue whatever its capacity.
  while (database_->write_detached("filler", [](db::Connection&) -> std::expected<void, db::Error> { return {}; })) {
  }
  // The save reports success although its job finds no slot; the loss shows in the log and in r1
  // staying at 100.
  ASSERT_TRUE(store->save(game_, {{{"r1", 300}}, {}}).has_value());
  release.set_value();
  drain();
  const auto dropped = capture.sink().events_with_key("db.write_queue_full");
  EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [](const auto& e) { return e.text("what") == "rules_state"; }));
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 100}}));

  ASSERT_TRUE(store->save(game_, {{{"r1", 300}}, {}}).has_value());  // same state, yet written
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 300}}));
}

TEST_F(EngineStateTest, SavesWhileTheKeysJobWaitsJoinItAndItWritesTheLatestValues) {
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, {{{"r1", 1}, {"r2", 2}}, {}}).has_value());
  drain();
  const std::uint64_t before = store->jobs_queued();

  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Keeps the writer busy so the three saves below find game_'s job still waiting. No signal of
  // entry is needed, as this job is ahead of theirs in the queue either way.
  ASSERT_TRUE(database_->write_detached("hold", [gate](db::Connection&) -> std::expected<void, db::Error> {
    gate.wait();
    return {};
  }));
  ASSERT_TRUE(store->save(game_, {{{"r1", 10}, {"r2", 2}}, {}}).has_value());
  ASSERT_TRUE(store->save(game_, {{{"r1", 20}}, {{kLiveA, {{"l1", 5}}}}}).has_value());
  ASSERT_TRUE(store->save(game_, {{{"r1", 20}, {"r3", 3}}, {{kLiveA, {{"l1", 6}}}}}).has_value());
  release.set_value();
  // The one job writes the state of the last save: r1 ends at 20, r2 is deleted, r3 is added and
  // l1 holds 6, not 5.
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 20}, {"01", "r3", 3}}));
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 6, kT0}}));
  EXPECT_EQ(store->jobs_queued() - before, 1U);
}

TEST_F(EngineStateTest, AFailedLoadIsReportedAndTheNextLoadReadsAgain) {
  auto store = fresh_store();
  ASSERT_TRUE(store->save(game_, {{{"r1", 100}}, {}}).has_value());
  drain();
  auto reader = fresh_store();
  // With the table renamed the reader's query fails. The reader is a fresh store because it must
  // have nothing cached that could answer the load.
  execute("ALTER TABLE rules_cooldowns RENAME TO rules_cooldowns_away");
  const auto failed = reader->load(game_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("rules_cooldowns"), std::string::npos);
  execute("ALTER TABLE rules_cooldowns_away RENAME TO rules_cooldowns");
  // The same reader is asked again, so the failure must not have been remembered as an empty
  // state.
  EXPECT_EQ(reader->load(game_), (EngineState{{{"r1", 100}}, {}}));
}

// An edit as the dispatcher makes one: it changes the memory in place and lists what it changed.
class Edit final : public qv::local_api::EngineStateEdit {
 public:
  using Body = std::function<void(EngineState&, qv::local_api::EngineStateChange&)>;
  explicit Edit(Body body) : body_(std::move(body)) {}
  void apply(EngineState& state, qv::local_api::EngineStateChange& change) override {
    ++runs;
    body_(state, change);
  }
  // Counts the calls, so a test can tell an edit that did not run from one that ran and changed
  // nothing.
  int runs = 0;

 private:
  Body body_;
};

// Adds `likes` to the live's l1 counter, stamps r2 with `at` and drops every other live's counters.
Edit::Body count_likes(std::uint64_t likes, std::int64_t at) {
  return [likes, at](EngineState& state, qv::local_api::EngineStateChange& change) {
    // try_emplace leaves an existing count alone, so likes add to what was stored: 1 + 6 gives 7.
    // A live or rule not there yet starts from 0.
    const auto live = state.counters.try_emplace(kLiveA).first;
    const auto counter = live->second.try_emplace("l1", 0).first;
    counter->second += likes;
    change.counters.emplace_back(live->first, counter->first);
    const auto stamp = state.cooldowns.insert_or_assign("r2", at).first;
    change.cooldowns.emplace_back(stamp->first);
    for (auto other = state.counters.begin(); other != state.counters.end();) {
      if (other->first == kLiveA) {
        ++other;
        continue;
      }
      // The removed rule ids are listed before the erase destroys them. erase returns the next
      // position, so the loop must not advance again.
      for (const auto& [rule_id, count] : other->second) change.removed_counters.emplace_back(other->first, rule_id);
      other = state.counters.erase(other);
    }
  };
}

TEST_F(EngineStateTest, AnUpdateEditsTheStoredMemoryAndWritesOnlyWhatTheEditLists) {
  ASSERT_TRUE(fresh_store()->save(game_, {{{"r1", 10}}, {{kLiveA, {{"l1", 1}, {"l2", 2}}}, {kLiveB, {{"l1", 5}}}}})
                  .has_value());
  drain();
  // A row changed behind the store's back shows which rows the update writes.
  execute("UPDATE rules_counters SET likes = 99 WHERE rule_id = 'l2'");
  clock_->advance(5'000);
  auto store = fresh_store();  // nothing cached: the update reads the file first
  // l1 goes from 1 to 7, r2 is stamped and the second live's row is removed. l2 isn't listed, so
  // its 99 and its old time stay; the load below returns 99 too, as the update read it from the
  // file.
  Edit edit(count_likes(6, kT0 + 5'000));
  const auto updated = store->update(game_, edit);
  EXPECT_FALSE(updated.load_failed);
  EXPECT_FALSE(updated.save_failed);
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 10}, {"01", "r2", kT0 + 5'000}}));
  EXPECT_EQ(counter_rows(), (std::vector<CounterRow>{{"01", "a", "l1", 7, kT0 + 5'000}, {"01", "a", "l2", 99, kT0}}));
  EXPECT_EQ(store->load(game_), (EngineState{{{"r1", 10}, {"r2", kT0 + 5'000}}, {{kLiveA, {{"l1", 7}, {"l2", 99}}}}}));

  // An edit that changes nothing queues nothing.
  const std::uint64_t before = store->jobs_queued();
  Edit nothing([](EngineState&, qv::local_api::EngineStateChange&) {});
  EXPECT_FALSE(store->update(game_, nothing).save_failed);
  EXPECT_EQ(store->jobs_queued(), before);
  EXPECT_EQ(nothing.runs, 1);
}

TEST_F(EngineStateTest, AnUpdateAfterAFailedReadRunsNothingAndWithoutAKeySavesNothing) {
  ASSERT_TRUE(fresh_store()->save(game_, {{{"r1", 100}}, {}}).has_value());
  drain();
  auto store = fresh_store();
  execute("ALTER TABLE rules_counters RENAME TO rules_counters_away");
  Edit unread(count_likes(1, kT0));
  // A failed read stops the update before the edit runs. Editing an empty state instead and saving
  // it could wipe rows that merely couldn't be read.
  const auto failed = store->update(game_, unread);
  ASSERT_TRUE(failed.load_failed);
  EXPECT_NE(failed.load_failed->find("rules_counters"), std::string::npos);
  EXPECT_EQ(unread.runs, 0);
  execute("ALTER TABLE rules_counters_away RENAME TO rules_counters");

  user_ = std::nullopt;
  // A missing session is not a load failure: the edit still runs once, and only the save is
  // refused.
  Edit keyless(count_likes(1, kT0));
  const auto refused = fresh_store()->update(game_, keyless);
  EXPECT_FALSE(refused.load_failed);
  EXPECT_EQ(refused.save_failed, "sin sesión");
  EXPECT_EQ(keyless.runs, 1);
  // An edit that lists no change needs no save, so even without a session none fails.
  Edit nothing([](EngineState&, qv::local_api::EngineStateChange&) {});
  EXPECT_FALSE(fresh_store()->update(game_, nothing).save_failed);
  EXPECT_EQ(cooldown_rows(), (std::vector<CooldownRow>{{"01", "r1", 100}}));
}

TEST_F(EngineStateTest, TheSchemaJobReportsAWriterThatEnded) {
  EXPECT_TRUE(async::block_on(runtime_, ensure_engine_schema(*database_)).has_value());  // again: no error
  database_->close();
  const auto created = async::block_on(runtime_, ensure_engine_schema(*database_));
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "el hilo escritor terminó");
}

}  // namespace
}  // namespace engine_state_test
}  // namespace qv::app::local_api
