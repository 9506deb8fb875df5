// tests/outbox_test.cpp - the outbox tables, the jobs over them, and the store on the real writer.
#include "qv/roblox_uplink/outbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memory_store.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/roblox_uplink/database_store.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::roblox_uplink {
namespace outbox_test {
namespace {

using testing::MemoryStore;

// Exercises the outbox and state tables by calling the job functions directly on a MemoryStore
// connection, then runs the same kind of jobs through the database-backed store and its writer.
// The first group builds a fresh in-memory store in its tests, fills it with put and reads it back
// with queued or count, so no test sees another's rows. The fixture group opens agent.db in a
// temporary folder and blocks on each coroutine, so a write has finished before the next line
// looks for it. Here the schema must be created by the test itself, while MemoryStore creates it
// in its constructor.
constexpr std::string_view kGameA = "00000000-0000-7000-8000-00000000000a";
constexpr std::string_view kGameB = "00000000-0000-7000-8000-00000000000b";
constexpr std::string_view kLive1 = "00000000-0000-7000-8000-000000000001";
constexpr std::string_view kLive2 = "00000000-0000-7000-8000-000000000002";

TEST(Outbox, SchemaTwiceIsHarmlessAndAnEventIsQueuedOncePerGame) {
  MemoryStore store;
  // The constructor has already created the schema, so this is the second creation.
  ASSERT_TRUE(create_outbox_schema(store.connection()).has_value());
  store.put(kGameA, kLive1, "e1", "{}");
  // Still a success, since put asserts one: a repeated game and event id is skipped, not refused.
  // Game B may hold the same id, because uniqueness covers the pair.
  store.put(kGameA, kLive1, "e1", R"({"again":true})");
  store.put(kGameB, kLive1, "e1", "{}");
  store.put(kGameA, kLive1, "e2", "{}");
  EXPECT_EQ(store.queued(kGameA), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(store.queued(kGameB), (std::vector<std::string>{"e1"}));
  // Zero shows that the first JSON stays and the repeat does not overwrite it.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox WHERE event_json = '{\"again\":true}'"), 0);
}

TEST(Outbox, DeletingEventsCountsOnlyTheGamesOwnRows) {
  MemoryStore store;
  for (const char* id : {"e1", "e2", "e3"}) store.put(kGameA, kLive1, id, "{}");
  store.put(kGameB, kLive1, "e1", "{}");
  // Three ids are asked for but only e1 and e3 exist for game A, so the count is 2. It counts
  // deleted rows, not requested ids.
  const std::vector<std::string> ids{"e1", "e3", "missing"};
  EXPECT_EQ(delete_outbox_events(store.connection(), kGameA, ids), 2);
  EXPECT_EQ(store.queued(kGameA), (std::vector<std::string>{"e2"}));
  EXPECT_EQ(store.queued(kGameB), (std::vector<std::string>{"e1"}));
}

TEST(Outbox, ClearingOtherLivesKeepsExactlyThatLiveAndTheEmptyTextEmptiesAll) {
  MemoryStore store;
  store.put(kGameA, kLive1, "a1", "{}");
  store.put(kGameA, kLive2, "a2", "{}");
  store.put(kGameB, kLive1, "b1", "{}");
  store.put(kGameB, kLive2, "b2", "{}");
  // No game is passed: one call removes a1 and b1 across both games and keeps a2 and b2.
  ASSERT_TRUE(clear_other_lives(store.connection(), kLive2).has_value());
  EXPECT_EQ(store.queued(kGameA), (std::vector<std::string>{"a2"}));
  EXPECT_EQ(store.queued(kGameB), (std::vector<std::string>{"b2"}));
  ASSERT_TRUE(clear_other_lives(store.connection(), "").has_value());
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox"), 0);
}

TEST(Outbox, StateRowsAreReplacedWholeWithNoRetryDeadline) {
  MemoryStore store;
  // Game A starts with attempt 3 so that the 0 written later proves the old value is gone.
  const std::vector<StateRow> first{{std::string(kGameA), "s1", UplinkState::Active, 3, 0, "", 10},
                                    {std::string(kGameB), "s2", UplinkState::PausedForbidden, 0, 0, "FORBIDDEN", 10}};
  ASSERT_TRUE(upsert_state_rows(store.connection(), first).has_value());
  // Names game A alone. Its row must change in full, while game B's row must survive an upsert
  // that does not mention it.
  const std::vector<StateRow> second{{std::string(kGameA), "s9", UplinkState::PausedInactive, 0, 0, "GAME_NOT_VISIBLE", 20}};
  ASSERT_TRUE(upsert_state_rows(store.connection(), second).has_value());
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox_state WHERE game_id = '00000000-0000-7000-8000-00000000000a' "
                        "AND session_id = 's9' AND state = 'paused_inactive' AND attempt = 0 "
                        "AND last_code = 'GAME_NOT_VISIBLE' AND updated_at_ms = 20"),
            1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox_state WHERE state = 'paused_forbidden'"), 1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox_state WHERE next_attempt_at_ms <> 0"), 0);
}

TEST(Outbox, AnEndedSessionDropsTheQueueOnlyWhenTheStateRowOrMemoryNamedIt) {
  // The queue goes if either source named the ended session. One match is enough, and a missing
  // state row counts as no match.
  struct Case {
    const char* name;
    std::optional<std::string> saved_session;  // the state row's session, none without a row
    bool removed_from_memory;
    bool dropped;
  };
  const std::vector<Case> cases{
      {"saved session matches", "s1", false, true},
      {"memory held it", "other", true, true},
      {"neither", "other", false, false},
      {"no row, memory held it", std::nullopt, true, true},
      {"no row, memory did not", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore store;
    store.put(kGameA, kLive1, "e1", "{}");
    store.put(kGameB, kLive1, "e1", "{}");
    if (c.saved_session) {
      // The call below ends "s1", so the saved "other" stands for a row that belongs to a
      // different session.
      const StateRow row{std::string(kGameA), *c.saved_session, UplinkState::Active, 0, 0, "", 1};
      ASSERT_TRUE(upsert_state_rows(store.connection(), std::span(&row, 1)).has_value());
    }
    ASSERT_TRUE(drop_ended_session(store.connection(), kGameA, "s1", c.removed_from_memory).has_value());
    EXPECT_EQ(store.queued(kGameA).empty(), c.dropped);
    // The state row goes together with the queue. The count is also zero when the case never
    // inserted a row, hence the second half of the condition.
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM roblox_outbox_state") == 0, c.dropped || !c.saved_session);
    // Game B queued the same event id, which shows that the delete is bound to the game.
    EXPECT_EQ(store.queued(kGameB).size(), 1U);
  }
}

TEST(Outbox, AnUnknownStoredStateFailsTheSessionEndAndDeletesNothing) {
  MemoryStore store;
  store.put(kGameA, kLive1, "e1", "{}");
  // A row written by something other than this agent, bypassing the check.
  ASSERT_TRUE(store.connection().execute_script("PRAGMA ignore_check_constraints = ON").has_value());
  // The session matches and the call below passes true for memory, so either reason would drop the
  // queue. Only the unreadable state 'paused' can stop it.
  ASSERT_TRUE(store.connection()
                  .execute("INSERT INTO roblox_outbox_state (game_id, session_id, state, updated_at_ms) "
                           "VALUES (?1, 's1', 'paused', 1)",
                           kGameA)
                  .has_value());
  auto dropped = drop_ended_session(store.connection(), kGameA, "s1", true);
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().code, Code::UnknownState);
  EXPECT_EQ(dropped.error().message(), "estado de juego desconocido: paused");
  // The error has to come before any delete, or the queued event would be lost along with the
  // failed call.
  EXPECT_EQ(store.queued(kGameA).size(), 1U);
}

TEST(Outbox, AFailingStatementIsReportedWithTheEnginesText) {
  MemoryStore store;
  // Removing the table is a simple way to make the next statement fail inside SQLite.
  ASSERT_TRUE(store.connection().execute_script("DROP TABLE roblox_outbox").has_value());
  auto cleared = clear_game_outbox(store.connection(), kGameA);
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().code, Code::Sqlite);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix
  // without scanning the whole text.
  EXPECT_EQ(cleared.error().message().rfind("error de SQLite: ", 0), 0U);
  EXPECT_NE(cleared.error().message().find("no such table: roblox_outbox"), std::string::npos);
}

// The store on the agent's real writer thread and agent.db.
class DatabaseStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
  }
  // The database is absent when SetUp failed or when a test has reset it, so closing depends on it
  // being there.
  void TearDown() override {
    if (database_) database_->close();
  }

  // Counts a game's rows through the database's read path. A failed read is recorded and gives -1,
  // which cannot be mistaken for an empty queue.
  std::int64_t rows_of(std::string_view game_id) {
    auto counted = async::block_on(runtime_, database_->read([game_id = std::string(game_id)](db::Connection& c)
                                                                 -> std::expected<std::int64_t, db::Error> {
      auto statement = c.prepare("SELECT COUNT(*) FROM roblox_outbox WHERE game_id = ?1");
      if (!statement) return std::unexpected(statement.error());
      if (auto bound = statement->bind_all(game_id); !bound) return std::unexpected(bound.error());
      // Only an error needs checking here, since COUNT(*) without grouping yields exactly one row
      // even on an empty table.
      if (auto row = statement->step(); !row) return std::unexpected(row.error());
      return statement->column_int64(0);
    }));
    EXPECT_TRUE(counted.has_value());
    return counted.value_or(-1);
  }

  // Members are destroyed in reverse order: the database goes first, then the runtime it was
  // opened with, and the folder holding its file last.
  qv::testing::TempFolder folder_{"qv-roblox-uplink-"};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  std::optional<db::Database> database_;
};

TEST_F(DatabaseStoreTest, AJobKeepsWhatItWroteBeforeItFailed) {
  ASSERT_TRUE(async::block_on(runtime_, create_outbox_schema(*database_)).has_value());
  ASSERT_TRUE(async::block_on(runtime_, create_outbox_schema(*database_)).has_value());
  auto store = make_database_store(*database_);
  // The insert succeeds and the next statement fails, which leaves the job half done when it
  // returns its error.
  auto job = [](db::Connection& connection) -> std::expected<void, UplinkError> {
    const std::vector<OutboxRow> rows{{0, "g", "l", "e1", "{}", 1}};
    if (auto inserted = insert_outbox_rows(connection, rows); !inserted) return inserted;
    auto failed = connection.execute("INSERT INTO missing_table VALUES (1)");
    if (!failed) return std::unexpected(UplinkError{Code::Sqlite, failed.error().message()});
    return {};
  };
  auto half = async::block_on(runtime_, run_store_job<void>(*store, std::move(job)));
  ASSERT_FALSE(half.has_value());
  EXPECT_EQ(half.error().code, Code::Sqlite);
  // The row is still there, so an error returned by a job does not roll back what it wrote. Jobs
  // that need all or nothing cannot rely on the error for that.
  EXPECT_EQ(rows_of("g"), 1);
}

TEST_F(DatabaseStoreTest, AClosedWriterAndAFailingSchemaReportTheirTexts) {
  ASSERT_TRUE(async::block_on(runtime_, create_outbox_schema(*database_)).has_value());
  // A table of the same name with other columns makes the index fail.
  ASSERT_TRUE(async::block_on(runtime_, database_->write([](db::Connection& c) -> std::expected<void, db::Error> {
                // The table exists, so creating the schema again passes over it, and the failure
                // comes from the index over columns it does not have.
                return c.execute_script("DROP TABLE roblox_outbox; CREATE TABLE roblox_outbox (x INTEGER)");
              })).has_value());
  auto schema = async::block_on(runtime_, create_outbox_schema(*database_));
  ASSERT_FALSE(schema.has_value());
  EXPECT_EQ(schema.error().rfind("error de SQLite: ", 0), 0U) << schema.error();

  auto store = make_database_store(*database_);
  database_->close();
  auto ran = async::block_on(runtime_, run_store_job<void>(*store, [](db::Connection&) {
                               // This job can only succeed, so the error below must come from the
                               // closed writer and not from the job.
                               return std::expected<void, UplinkError>();
                             }));
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), (UplinkError{Code::StoreUnavailable, "el hilo escritor terminó"}));
  // Schema creation reports plain text as its error, without the code that a store job carries.
  EXPECT_EQ(async::block_on(runtime_, create_outbox_schema(*database_)), std::unexpected("el hilo escritor terminó"));
  // Emptying the optional keeps TearDown from closing the database a second time.
  database_.reset();
}

}  // namespace
}  // namespace outbox_test
}  // namespace qv::roblox_uplink
