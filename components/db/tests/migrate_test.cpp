// tests/migrate_test.cpp - bringing older files up to date in one transaction, and refusing files
// this agent must not touch.
#include "qv/db/migrate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/db/schema.hpp"
#include "support.hpp"

namespace qv::db {
namespace migrate_test {
namespace {

using testing::file_bytes;
using testing::query_int;
using testing::query_texts;
using testing::TempFolder;

// Runs chosen sets of migration scripts over a file and checks what is left on disk. Every
// `open_with` call opens, migrates and closes the file, so a test can build an old version with a
// shorter list and then open it again with another one. The checks read `user_version`, the table
// names and, where nothing may change, the raw bytes of the file.
class MigrateTest : public ::testing::Test {
 protected:
  // Opens (and migrates) the file with `scripts`, then closes it again.
  std::expected<void, Error> open_with(std::span<const std::string_view> scripts) {
    // The handle is local and goes when the function returns, so the file is closed again before a
    // test compares its bytes.
    auto db = open_database(file_, runtime_, OpenOptions{.migrations = scripts});
    if (!db) {
      return std::unexpected(db.error());
    }
    return {};
  }

  std::vector<std::string> tables() {
    auto connection = open_read_connection(file_);
    EXPECT_TRUE(connection.has_value());
    return query_texts(*connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  }

  TempFolder folder_;
  std::filesystem::path file_ = folder_ / "agent.db";
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
};

TEST_F(MigrateTest, AFileAtVersionFourGetsMigrationsFiveToTenAndKeepsItsRows) {
  // The first four scripts alone bring the file to version 4: the version equals the number of
  // scripts applied.
  ASSERT_TRUE(open_with(migrations().first(4)).has_value());
  ASSERT_EQ(query_int(file_, "PRAGMA user_version"), 4);
  {
    // A plain connection runs no migrations, so the rows go in while the file still has its old
    // shape.
    auto plain = Connection::open(file_, OpenMode::ReadWriteCreate);
    ASSERT_TRUE(plain.has_value());
    // The session insert names no columns, so its eight values must match the table exactly as it
    // stands at version 4.
    ASSERT_TRUE(plain->execute_script("INSERT INTO session VALUES (1, 'u', 'e', 's', '[]', 0, 1, 2);"
                                      "INSERT INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, "
                                      "started_at) VALUES ('l', 'u', 'r', 'n', 0, 't')")
                    .has_value());
  }
  const auto at_four = tables();
  // Confirms the starting point; otherwise finding the table later would prove nothing.
  ASSERT_EQ(std::find(at_four.begin(), at_four.end(), "live_profiles"), at_four.end());

  ASSERT_TRUE(open_with(migrations()).has_value());
  EXPECT_EQ(query_int(file_, "PRAGMA user_version"), 10);
  for (const char* table : {"tiktok_ownership", "installed_kits", "game_controls", "regional_gift_uploads",
                            "live_profiles"}) {
    const auto names = tables();
    EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;
  }
  // The session stored before migration 5 counts as verified.
  EXPECT_EQ(query_int(file_, "SELECT email_verified FROM session WHERE id = 1"), 1);
  EXPECT_EQ(query_int(file_, "SELECT count(*) FROM ingest_lives"), 1);
}

TEST_F(MigrateTest, AFileAtTheCurrentVersionIsNotWritten) {
  ASSERT_TRUE(open_with(migrations()).has_value());
  // Comparing bytes also catches a rewrite that would leave the version and the tables looking the
  // same.
  const auto before = file_bytes(file_);
  ASSERT_TRUE(open_with(migrations()).has_value());
  EXPECT_EQ(file_bytes(file_), before);
}

TEST_F(MigrateTest, AFailingMigrationRollsBackEveryScriptOfTheRun) {
  ASSERT_TRUE(open_with(migrations().first(5)).has_value());
  const auto before = file_bytes(file_);

  // Migration 6 is sound; migration 7 breaks after its own first statements have run.
  const std::string broken = std::string(migrations()[6]) + "CREATE TABLE oops (;";
  // Takes migrations 1 to 6; the broken script then becomes the seventh. As the file is at version
  // 5, both 6 and 7 have to run.
  std::vector<std::string_view> scripts(migrations().begin(), migrations().begin() + 6);
  scripts.push_back(broken);
  auto failed = open_with(scripts);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, Code::Migration);
  const std::string message = failed.error().message();
  // `rfind` with position 0 matches only at the start, so this tests the prefix, including the
  // number of the failing migration.
  EXPECT_EQ(message.rfind("migraciones: migración 7: ", 0), 0U) << message;
  EXPECT_NE(message.find("CREATE TABLE oops"), std::string::npos) << message;

  // Not 6, although migration 6 succeeded: the whole run shares one transaction, so a later
  // failure takes it back too.
  EXPECT_EQ(query_int(file_, "PRAGMA user_version"), 5);
  const auto names = tables();
  for (const char* table : {"tiktok_ownership", "installed_kits", "oops"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), table), names.end()) << table;
  }
  EXPECT_EQ(file_bytes(file_), before);
}

// Pairs the version stamped into a file with the code expected when it is opened.
struct Refused {
  int version;
  Code code;
};

TEST_F(MigrateTest, AVersionOutsideTheKnownRangeLeavesTheFileUntouched) {
  // 11 is one above the latest known version, 10, and -1 lies below any valid one. The two get
  // different codes.
  for (const Refused refused : {Refused{11, Code::NewerSchema}, Refused{-1, Code::Migration}}) {
    SCOPED_TRACE(refused.version);
    // Each round needs a new file, or the second would find the table `future` already there.
    std::filesystem::remove(file_);
    {
      // A rollback-journal file: even switching it to WAL would rewrite its header.
      auto plain = Connection::open(file_, OpenMode::ReadWriteCreate);
      ASSERT_TRUE(plain.has_value());
      ASSERT_TRUE(plain->execute_script("CREATE TABLE future (a); INSERT INTO future VALUES (1); PRAGMA user_version = " +
                                        std::to_string(refused.version))
                      .has_value());
    }
    const auto before = file_bytes(file_);
    auto failed = open_with(migrations());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, refused.code);
    EXPECT_EQ(failed.error().message().rfind("migraciones: ", 0), 0U) << failed.error().message();
    EXPECT_EQ(file_bytes(file_), before);
    auto reader = open_read_connection(file_);
    ASSERT_TRUE(reader.has_value());
    // "delete" is SQLite's rollback-journal mode, so the refusal came before any switch to WAL.
    EXPECT_EQ(query_texts(*reader, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  }
}

TEST_F(MigrateTest, MigrateRefusesANewerFileOnAnOpenConnection) {
  auto plain = Connection::open(file_, OpenMode::ReadWriteCreate);
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(plain->execute_script("PRAGMA user_version = 11").has_value());
  // Calls `migrate` directly, so the refusal does not depend on `open_database` having checked the
  // version first.
  auto refused = migrate(*plain, migrations());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, Code::NewerSchema);
  EXPECT_EQ(schema_version(*plain), 11);
  // The caller goes on using this connection, so a refusal must not leave a transaction open on
  // it.
  EXPECT_FALSE(plain->in_transaction());
}

}  // namespace
}  // namespace migrate_test
}  // namespace qv::db
