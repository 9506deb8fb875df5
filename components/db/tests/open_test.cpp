// tests/open_test.cpp - the opening sequence: private folders, connection settings, the failures it
// reports, and the temporary fallback store.
#include "qv/db/open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "qv/text/ids.hpp"
#include "support.hpp"

namespace qv::db {
namespace open_test {
namespace {

using testing::query_int;
using testing::query_texts;
using async::block_on;
using testing::TempFolder;

// Returns only the permission, setuid, setgid and sticky bits, so the file type in st_mode drops
// out: a regular file with 0100600 compares equal to 0600U.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  // EXPECT, since ASSERT needs a function returning void. After a failed stat the zeroed struct
  // gives mode 0.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777U;
}

class OpenTest : public ::testing::Test {
 protected:
  // Declared before runtime_ so that it is destroyed after it: the files are removed once the
  // runtime is gone.
  TempFolder folder_;
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
};

TEST_F(OpenTest, MissingFoldersAreCreatedForTheUserOnly) {
  ::chmod(folder_.path().c_str(), 0755);
  // Two missing levels, so the test sees the mode of an intermediate folder as well as that of the
  // innermost one.
  const auto file = folder_ / "app" / "data" / "agent.db";
  auto db = open_database(file, runtime_);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  EXPECT_EQ(db->path(), file);
  EXPECT_EQ(mode_of(folder_ / "app"), 0700U);
  EXPECT_EQ(mode_of(folder_ / "app" / "data"), 0700U);
  // The folder that was already there keeps the 0755 set above; only the folders created by the
  // open are private.
  EXPECT_EQ(mode_of(folder_.path()), 0755U);
  EXPECT_EQ(query_int(file, "PRAGMA user_version"), 10);
  // The empty suffix is the store itself. The other two exist because db is still open here;
  // SQLite normally deletes them when the last connection closes.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(mode_of(file.string() + suffix), 0600U) << suffix;
  }
}

TEST_F(OpenTest, AnExistingFolderAndStoreOfTheUserBecomePrivate) {
  ::chmod(folder_.path().c_str(), 0755);
  const auto data = folder_ / "data";
  std::filesystem::create_directories(data);
  ::chmod(data.c_str(), 0755);
  const auto file = data / "agent.db";
  {
    // The inner scope closes the first database before the modes are loosened, so the second open
    // starts from a store at rest.
    auto first = open_database(file, runtime_);
    ASSERT_TRUE(first.has_value()) << first.error().message();
  }
  // The results of chmod are not checked: the -wal and -shm files may be gone after the close.
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((file.string() + suffix).c_str(), 0644);
  ::chmod(data.c_str(), 0755);
  auto db = open_database(file, runtime_);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  EXPECT_EQ(mode_of(data), 0700U);
  EXPECT_EQ(mode_of(file), 0600U);
  EXPECT_EQ(mode_of(folder_.path()), 0755U) << "parents keep their modes";
}

TEST_F(OpenTest, TheWriterConnectionRunsInWalWithForeignKeysNormalSyncAndTempStoreInMemory) {
  const auto file = folder_ / "agent.db";
  auto db = open_database(file, runtime_);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  auto reader = open_read_connection(file);
  ASSERT_TRUE(reader.has_value());
  // WAL mode is stored in the file, so a separate reader can see it. The settings below belong to
  // one connection and have to be asked on the writer itself.
  EXPECT_EQ(query_texts(*reader, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  auto settings = block_on(runtime_, db->write([](Connection& c) -> std::expected<std::vector<std::string>, Error> {
    auto values = query_texts(c, "PRAGMA synchronous");
    for (const auto& more : {"PRAGMA foreign_keys", "PRAGMA busy_timeout", "PRAGMA temp_store"}) {
      values.push_back(query_texts(c, more).at(0));
    }
    return values;
  }));
  ASSERT_TRUE(settings.has_value());
  // In the order asked: synchronous 1 is NORMAL, foreign_keys 1 is on, busy_timeout is 5000
  // milliseconds and temp_store 2 is MEMORY.
  EXPECT_EQ(*settings, (std::vector<std::string>{"1", "1", "5000", "2"}));

  // Shows the foreign keys being enforced, not just reported as on: no row of lives has this id.
  auto orphan = block_on(runtime_, db->write([](Connection& c) {
    return c.execute("INSERT INTO game_sessions VALUES ('g', 'no-such-live', 'game', 'web', NULL, 't', NULL)");
  }));
  ASSERT_FALSE(orphan.has_value());
  // The exact text pins the cause, as a broken CHECK or NOT NULL would also come back as an error.
  EXPECT_EQ(orphan.error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(OpenTest, FailuresOfTheSequence) {
  // Not a WAL-capable store: the engine answers another journal mode.
  auto memory = open_database(":memory:", runtime_);
  ASSERT_FALSE(memory.has_value());
  EXPECT_EQ(memory.error().code, Code::JournalMode);
  EXPECT_EQ(memory.error().message(), "journal_mode=memory");

  const auto garbage = folder_ / "garbage.db";
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the open. The content matters: SQLite would take an empty file as a new database.
  std::ofstream(garbage) << std::string(4096, 'x');
  auto not_db = open_database(garbage, runtime_);
  ASSERT_FALSE(not_db.has_value());
  EXPECT_EQ(not_db.error().code, Code::Storage);
  EXPECT_EQ(not_db.error().message(), "file is not a database");

  const auto blocker = folder_ / "plain-file";
  // A regular file stands where a parent folder is needed, so the folders below it cannot be
  // created.
  std::ofstream(blocker) << "x";
  auto no_folder = open_database(blocker / "data" / "agent.db", runtime_);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().code, Code::Io);
  EXPECT_NE(no_folder.error().message().find("plain-file"), std::string::npos) << no_folder.error().message();
}

TEST_F(OpenTest, FallbackOpensAFreshStoreInItsOwnTemporaryFolder) {
  const auto unix_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Read before the first open, so the time inside the folder's id must lie between this value and
  // a later reading.
  const std::int64_t before_ms = unix_ms();
  auto first = open_fallback_database(runtime_);
  auto second = open_fallback_database(runtime_);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  const auto folder = first->path().parent_path();
  const std::string name = folder.filename().string();
  std::error_code ignored;
  EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path(ignored));
  EXPECT_EQ(first->path().filename(), "agent.db");
  // rfind with position 0 is a starts-with test. It is fatal because the next line cuts off
  // exactly this prefix.
  ASSERT_EQ(name.rfind("quorvane-fallback-", 0), 0U) << name;
  auto id = text::Uuid::parse_canonical(name.substr(std::string("quorvane-fallback-").size()));
  ASSERT_TRUE(id.has_value()) << name;
  // Version 7: the variant bits are 10 and the first 48 bits are the Unix milliseconds of its making.
  EXPECT_EQ(id->version(), 7U);
  EXPECT_EQ(id->bytes()[8] >> 6, 0b10U);
  std::int64_t stamp_ms = 0;
  // Reads six bytes with the highest first: 0x01 then 0x02 gives (1 << 8) | 2 = 258.
  for (std::size_t i = 0; i < 6; ++i) stamp_ms = (stamp_ms << 8) | id->bytes()[i];
  EXPECT_GE(stamp_ms, before_ms);
  EXPECT_LE(stamp_ms, unix_ms());
  EXPECT_NE(second->path().parent_path(), folder);
  EXPECT_EQ(mode_of(folder), 0700U);
  EXPECT_EQ(query_int(first->path(), "PRAGMA user_version"), 10);

  // Fallback folders lie outside folder_, so the fixture does not remove them. Each database is
  // closed before its folder is deleted.
  for (auto* db : {&*first, &*second}) {
    const auto own = db->path().parent_path();
    db->close();
    std::filesystem::remove_all(own, ignored);
  }
}

}  // namespace
}  // namespace open_test
}  // namespace qv::db
